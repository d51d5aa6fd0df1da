#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

// FST's header, with its effect record named AEffect as the framework declares it.
#include <pluginterfaces/fst/aeffect.h>

#include <memory>
#include <ostream>
#include <vector>

namespace juce
{
// Readable values in test failure messages.
inline void PrintTo (const String& text, std::ostream* os) { *os << text.toStdString(); }
inline void PrintTo (const StringArray& texts, std::ostream* os) { *os << texts.joinIntoString (", ").toStdString(); }
} // namespace juce

/**
    Hosts for the built modules, loaded the way real hosts load them: the VST3 bundle through the
    framework's VST3 hosting or at interface level through its factory, the VST2 module through a
    small host of our own on the ABI.
*/
namespace PluginHosts
{

//==============================================================================
/** The built "Brivant Pellomar.vst3" bundle. */
juce::File getVst3Bundle();

/** The shared library inside the VST3 bundle. */
juce::File getVst3Binary();

/** The built VST2 module. */
juce::File getVst2Module();

/** The names that a shared library exports (its defined dynamic symbols), sorted. */
juce::StringArray getExportedSymbols (const juce::File& library);

//==============================================================================
/** The audio component class of the VST3 bundle as the framework's host scans it. */
juce::PluginDescription getVst3Description();

/** A new instance of the VST3 plug-in, created by the framework's VST3 host. */
std::unique_ptr<juce::AudioPluginInstance> createVst3Instance (double sampleRate = 48000.0, int blockSize = 512);

/** The plug-in's own chunk inside the framework VST3 host's state, which keeps it as base64 text in an
    element "IComponent"; and the host state that carries a given chunk. */
juce::MemoryBlock getComponentChunk (const juce::MemoryBlock& hostState);
juce::MemoryBlock makeHostState (const juce::MemoryBlock& componentChunk);

//==============================================================================
/**
    The VST3 module at interface level: loaded, entered and asked for its factory as a host does
    it on Linux (ModuleEntry, GetPluginFactory), left and unloaded on destruction.
*/
class Vst3Module final
{
public:
    //==============================================================================
    explicit Vst3Module (const juce::File& binary = getVst3Binary());
    ~Vst3Module();

    //==============================================================================
    /** Null when the module or its factory could not be loaded. */
    Steinberg::IPluginFactory* getFactory() const noexcept { return factory.get(); }

    /** The factory's answer to a query for another interface, or null. */
    template <class Interface>
    Steinberg::IPtr<Interface> queryFactory() const
    {
        void* object = nullptr;

        if (factory == nullptr || factory->queryInterface (Interface::iid, &object) != Steinberg::kResultOk)
            return {};

        return Steinberg::owned (static_cast<Interface*> (object));
    }

private:
    //==============================================================================
    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst3Module)
};

//==============================================================================
/**
    A VST2 host at ABI level: one effect of one module. The constructor loads the module and calls
    VSTPluginMain with this host's callback, then opens the effect; the destructor closes it and
    unloads the module.

    The callback answers audioMasterVersion with the version given to the constructor, the sample
    rate and block size queries with the prepared values, and records automation and edit
    gestures; everything else is answered with 0.
*/
class Vst2Host final
{
public:
    //==============================================================================
    explicit Vst2Host (const juce::File& module = getVst2Module(), VstIntPtr hostVersion = kVstVersion);
    ~Vst2Host();

    //==============================================================================
    /** The effect that VSTPluginMain returned, or null. */
    AEffect* getEffect() const noexcept { return effect; }

    VstIntPtr dispatch (int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

    /** An opcode that writes a text into the host's buffer (names, vendor, parameter texts). */
    juce::String getText (int opcode, int index = 0);

    VstIntPtr canDo (const char* text);

    //==============================================================================
    int getNumParameters() const noexcept { return effect != nullptr ? effect->numParams : 0; }
    float getParameter (int index);
    void setParameter (int index, float value);
    juce::String getParameterName (int index) { return getText (effGetParamName, index); }
    juce::String getParameterDisplay (int index) { return getText (effGetParamDisplay, index); }
    juce::String getParameterLabel (int index) { return getText (effGetParamLabel, index); }

    //==============================================================================
    /** effSetSampleRate, effSetBlockSize and effMainsChanged (on). */
    void prepare (double sampleRate, int blockSize);

    /** effMainsChanged (off). */
    void suspend();

    /** processReplacing from the buffer's channels into separate outputs, then back into the buffer. */
    void process (juce::AudioBuffer<float>& buffer);

    //==============================================================================
    juce::MemoryBlock getChunk (bool programOnly = false);
    VstIntPtr setChunk (const juce::MemoryBlock& chunk, bool programOnly = false);

    //==============================================================================
    /** effEditGetRect; empty when the effect gives none. */
    juce::Rectangle<int> getEditorRect();

    /** effEditOpen with the native parent window (an X11 window ID on Linux). */
    bool openEditor (void* parentWindow);
    void closeEditor();
    void idleEditor();

    //==============================================================================
    struct HostCall
    {
        int opcode = 0;
        int index = 0;
        VstIntPtr value = 0;
        float opt = 0.0f;
    };

    /** The calls of audioMasterAutomate, audioMasterBeginEdit and audioMasterEndEdit so far. */
    std::vector<HostCall> getRecordedCalls() const;
    void clearRecordedCalls();

private:
    //==============================================================================
    static VstIntPtr hostCallback (AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt);
    VstIntPtr handleHostCall (int opcode, int index, VstIntPtr value, void* ptr, float opt);

    void* handle = nullptr;
    AEffect* effect = nullptr;
    const VstIntPtr hostVersion;
    double sampleRate = 44100.0;
    int blockSize = 512;
    bool resumed = false;
    juce::AudioBuffer<float> inputs, outputs;

    juce::CriticalSection recordLock;
    std::vector<HostCall> recordedCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vst2Host)
};

//==============================================================================
/**
    What tests need of a plug-in in either host: its automatable parameters by index, their texts
    and audio blocks. The VST3 side includes the parameter that the host binding adds.
*/
class HostedPlugin
{
public:
    //==============================================================================
    virtual ~HostedPlugin() = default;

    virtual int getNumParameters() = 0;
    virtual float getParameter (int index) = 0;
    virtual void setParameter (int index, float normalisedValue) = 0;

    /** Sets a parameter from a text as the host's text entry does: VST2 effString2Parameter; VST3 the
        controller's value for the text, then that value. */
    virtual void setParameterText (int index, const juce::String& text) = 0;

    virtual juce::String getParameterName (int index) = 0;
    virtual juce::String getParameterText (int index) = 0;

    virtual void prepare (double sampleRate, int blockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;

    /** The plug-in's own state as the host saves it: VST2 effGetChunk; VST3 the component's state
        inside the framework host's state (so parameter edits reach the processor first). */
    virtual juce::MemoryBlock getStateChunk() = 0;

    /** Restores a state as the host does: VST2 effSetChunk; VST3 the framework host's state with the
        chunk as the component's state (component, then controller). */
    virtual void setStateChunk (const juce::MemoryBlock& chunk) = 0;
};

enum class Format
{
    vst3,
    vst2
};

juce::String toString (Format format);

inline void PrintTo (Format format, std::ostream* os) { *os << toString (format); }

/** A new instance of the plug-in in the host for the format, or null when it does not load. */
std::unique_ptr<HostedPlugin> createHostedPlugin (Format format);

} // namespace PluginHosts
