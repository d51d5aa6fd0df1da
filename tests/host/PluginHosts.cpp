/*
 * Locates the built plug-in modules and hosts them for tests in three ways: through JUCE's
 * VST3PluginFormat, through the VST3 module's own entry points and factory, and through a small
 * VST2 host on the raw AEffect ABI. On the JUCE path, state travels as JUCE binary XML with the
 * plug-in's chunk as base64 under an IComponent element, which getComponentChunk takes apart and
 * makeHostState builds. Vst2Host routes the effect's callbacks to itself, first through a
 * file-level pointer while VSTPluginMain runs, then through the effect's resvd1 field.
 * HostedPlugin adapters, picked by createHostedPlugin, let one test drive either format.
 */
#include "host/PluginHosts.h"

#include <dlfcn.h>

namespace PluginHosts
{

//==============================================================================
juce::File getVst3Bundle() { return juce::File (BRIVANT_VST3_BUNDLE); }

// A bundle "Foo.vst3" gives "Foo.vst3/Contents/x86_64-linux/Foo.so", the Linux layout of a VST3
// bundle.
juce::File getVst3Binary()
{
    const auto bundle = getVst3Bundle();
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

juce::File getVst2Module() { return juce::File (BRIVANT_VST2_MODULE); }

juce::StringArray getExportedSymbols (const juce::File& library)
{
    juce::ChildProcess nm;

    // When nm cannot be started the result is empty, so a comparison against expected symbols
    // fails instead of crashing.
    if (! nm.start (juce::StringArray { "nm", "-D", "--defined-only", library.getFullPathName() }))
        return {};

    juce::StringArray symbols;

    // Lines are "address type name".
    for (const auto& line : juce::StringArray::fromLines (nm.readAllProcessOutput()))
    {
        // Lines that do not split into exactly three whitespace-separated fields are skipped, so
        // blank or differently shaped lines never become symbols.
        const auto fields = juce::StringArray::fromTokens (line, false);

        if (fields.size() == 3)
            symbols.add (fields[2]);
    }

    // The sort is case-sensitive, which gives a fixed order for comparing against expected lists
    // such as GetPluginFactory, ModuleEntry, ModuleExit.
    symbols.sort (false);
    return symbols;
}

//==============================================================================
juce::PluginDescription getVst3Description()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, getVst3Bundle().getFullPathName());

    // An empty scan yields a default description, for which createVst3Instance then returns null.
    return types.isEmpty() ? juce::PluginDescription() : *types.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> createVst3Instance (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    // The error text is discarded; callers only see a null pointer on failure.
    return format.createInstanceFromDescription (getVst3Description(), sampleRate, blockSize, error);
}

juce::MemoryBlock getComponentChunk (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;

    // The chunk stays empty when the state is not JUCE binary XML or has no IComponent child.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());

    return chunk;
}

juce::MemoryBlock makeHostState (const juce::MemoryBlock& componentChunk)
{
    juce::XmlElement xml ("VST3PluginState");
    // Only the IComponent element is written, so the resulting state carries the component chunk
    // and nothing else.
    xml.createNewChildElement ("IComponent")->addTextElement (componentChunk.toBase64Encoding());

    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    return state;
}

//==============================================================================
Vst3Module::Vst3Module (const juce::File& binary)
{
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at
    // first call; RTLD_LOCAL keeps the module's symbols out of later lookups.
    handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return;

    using ModuleEntry = bool (*) (void*);
    using GetPluginFactory = Steinberg::IPluginFactory*(PLUGIN_API*) ();

    // entered keeps ModuleEntry's result so that the destructor calls ModuleExit only for a module
    // that was entered.
    if (auto* moduleEntry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry")))
        entered = moduleEntry (handle);

    // owned adopts the reference that GetPluginFactory returns without adding another, so
    // resetting factory releases it.
    if (auto* getPluginFactory = reinterpret_cast<GetPluginFactory> (dlsym (handle, "GetPluginFactory")))
        factory = Steinberg::owned (getPluginFactory());
}

Vst3Module::~Vst3Module()
{
    // The factory is released first, while the library that holds its code is still loaded and
    // before ModuleExit.
    factory = nullptr;

    if (handle == nullptr)
        return;

    using ModuleExit = bool (*)();

    if (entered)
        if (auto* moduleExit = reinterpret_cast<ModuleExit> (dlsym (handle, "ModuleExit")))
            moduleExit();

    dlclose (handle);
}

//==============================================================================
namespace
{
    // The host whose VSTPluginMain call is running: the effect calls back before it has a record.
    Vst2Host* hostBeingCreated = nullptr;
} // namespace

Vst2Host::Vst2Host (const juce::File& module, VstIntPtr hostVersionToReport) : hostVersion (hostVersionToReport)
{
    handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        return;

    using PluginMain = AEffect* (*) (audioMasterCallback);
    // Without VSTPluginMain the effect stays null, and createHostedPlugin reports the plug-in as
    // not loaded.
    auto* pluginMain = reinterpret_cast<PluginMain> (dlsym (handle, "VSTPluginMain"));

    if (pluginMain == nullptr)
        return;

    // The effect may call the host (for example for audioMasterVersion) inside VSTPluginMain,
    // before resvd1 can point here, so hostCallback falls back to this pointer for that span.
    hostBeingCreated = this;
    effect = pluginMain (hostCallback);
    hostBeingCreated = nullptr;

    if (effect == nullptr)
        return;

    // Set before effOpen so that callbacks made while opening already reach this host through
    // resvd1.
    effect->resvd1 = reinterpret_cast<VstIntPtr> (this);
    dispatch (effOpen);
}

Vst2Host::~Vst2Host()
{
    if (effect != nullptr)
    {
        // Turns the effect's mains off first, if prepare turned them on, before it is closed.
        suspend();
        dispatch (effClose);
        effect = nullptr;
    }

    if (handle != nullptr)
        dlclose (handle);
}

//==============================================================================
VstIntPtr Vst2Host::dispatch (int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // With no effect every opcode answers 0, so callers need not check for a loaded effect.
    return effect != nullptr ? effect->dispatcher (effect, opcode, index, value, ptr, opt) : 0;
}

juce::String Vst2Host::getText (int opcode, int index)
{
    char text[256] = {};
    dispatch (opcode, index, 0, text);
    // The last byte is forced to a terminator, so an effect that fills all 256 bytes still yields
    // a bounded string.
    text[sizeof (text) - 1] = 0;
    return juce::String::fromUTF8 (text);
}

VstIntPtr Vst2Host::canDo (const char* text) { return dispatch (effCanDo, 0, 0, const_cast<char*> (text)); }

// Calls the effect directly, so a loaded effect is required here and in setParameter.
float Vst2Host::getParameter (int index) { return effect->getParameter (effect, index); }

void Vst2Host::setParameter (int index, float value) { effect->setParameter (effect, index, value); }

//==============================================================================
void Vst2Host::prepare (double newSampleRate, int newBlockSize)
{
    // Mains go off before the rate and block size change and back on afterwards; the stored values
    // are also what the callback reports to the effect.
    suspend();
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    dispatch (effSetSampleRate, 0, 0, nullptr, static_cast<float> (sampleRate));
    dispatch (effSetBlockSize, 0, blockSize);
    dispatch (effMainsChanged, 0, 1);
    resumed = true;
}

void Vst2Host::suspend()
{
    // Off is sent only after a prepare, so repeated suspends or destruction of an unprepared host
    // send nothing.
    if (resumed)
        dispatch (effMainsChanged, 0, 0);

    resumed = false;
}

void Vst2Host::process (juce::AudioBuffer<float>& buffer)
{
    const auto numFrames = buffer.getNumSamples();
    jassert (numFrames <= blockSize);

    // Inputs and outputs are sized to the effect's own channel counts, independent of the caller's
    // buffer; clearing outputs gives the effect zeroed destinations.
    inputs.setSize (effect->numInputs, numFrames, false, false, true);
    outputs.setSize (effect->numOutputs, numFrames, false, false, true);
    outputs.clear();

    for (int channel = 0; channel < inputs.getNumChannels(); ++channel)
    {
        // Effect inputs beyond the buffer's channels get silence: a mono buffer into a two-input
        // effect leaves input 1 at zero.
        if (channel < buffer.getNumChannels())
            inputs.copyFrom (channel, 0, buffer, channel, 0, numFrames);
        else
            inputs.clear (channel, 0, numFrames);
    }

    effect->processReplacing (effect,
                              const_cast<float**> (inputs.getArrayOfWritePointers()),
                              const_cast<float**> (outputs.getArrayOfWritePointers()),
                              numFrames);

    // Only channels present on both sides are copied back; extra buffer channels keep their input
    // samples.
    for (int channel = 0; channel < juce::jmin (outputs.getNumChannels(), buffer.getNumChannels()); ++channel)
        buffer.copyFrom (channel, 0, outputs, channel, 0, numFrames);
}

//==============================================================================
juce::MemoryBlock Vst2Host::getChunk (bool programOnly)
{
    void* data = nullptr;
    // The effect sets data to memory it keeps; the bytes are copied out immediately, and index 1
    // asks for the program rather than the bank.
    const auto size = dispatch (effGetChunk, programOnly ? 1 : 0, 0, &data);

    if (data == nullptr || size <= 0)
        return {};

    return { data, static_cast<size_t> (size) };
}

VstIntPtr Vst2Host::setChunk (const juce::MemoryBlock& chunk, bool programOnly)
{
    // The chunk's size goes in value and its bytes in ptr; the effect's answer is returned
    // unchanged.
    return dispatch (effSetChunk,
                     programOnly ? 1 : 0,
                     static_cast<VstIntPtr> (chunk.getSize()),
                     const_cast<void*> (chunk.getData()));
}

//==============================================================================
juce::Rectangle<int> Vst2Host::getEditorRect()
{
    ERect* rect = nullptr;
    // The effect writes a pointer to its own ERect; edges {left 10, top 20, right 410, bottom 320}
    // give a 400 by 300 rectangle at 10, 20.
    dispatch (effEditGetRect, 0, 0, &rect);

    if (rect == nullptr)
        return {};

    return { rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top };
}

// A nonzero answer from effEditOpen counts as an opened editor.
bool Vst2Host::openEditor (void* parentWindow) { return dispatch (effEditOpen, 0, 0, parentWindow) != 0; }

void Vst2Host::closeEditor() { dispatch (effEditClose); }

void Vst2Host::idleEditor() { dispatch (effEditIdle); }

//==============================================================================
std::vector<Vst2Host::HostCall> Vst2Host::getRecordedCalls() const
{
    // A copy is returned under the lock that handleHostCall also takes when it records.
    const juce::ScopedLock lock (recordLock);
    return recordedCalls;
}

void Vst2Host::clearRecordedCalls()
{
    const juce::ScopedLock lock (recordLock);
    recordedCalls.clear();
}

VstIntPtr Vst2Host::hostCallback (AEffect* fromEffect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    // resvd1 is nonzero only once the constructor has stored the host there; before that, the host
    // under construction answers.
    auto* host = fromEffect != nullptr && fromEffect->resvd1 != 0 ? reinterpret_cast<Vst2Host*> (fromEffect->resvd1)
                                                                  : hostBeingCreated;

    if (host != nullptr)
        return host->handleHostCall (opcode, index, value, ptr, opt);

    // With no host at all only the version query is answered, with kVstVersion.
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

VstIntPtr Vst2Host::handleHostCall (int opcode, int index, VstIntPtr value, void*, float opt)
{
    switch (opcode)
    {
        case audioMasterVersion:
            return hostVersion;

        case audioMasterGetSampleRate:
            // The cast truncates, so a rate of 88200.75 is reported as 88200.
            return static_cast<VstIntPtr> (sampleRate);

        case audioMasterGetBlockSize:
            return blockSize;

        case audioMasterAutomate:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        {
            const juce::ScopedLock lock (recordLock);
            // Parameter index, value and opt are stored for each automation and gesture call; ptr
            // is ignored.
            recordedCalls.push_back ({ opcode, index, value, opt });
            return 0;
        }

        default:
            return 0;
    }
}

//==============================================================================
namespace
{
    // Indexes go straight into the instance's parameter list, which includes the parameter the
    // host binding adds, so each index has to be in range.
    class Vst3HostedPlugin final : public HostedPlugin
    {
    public:
        explicit Vst3HostedPlugin (std::unique_ptr<juce::AudioPluginInstance> instanceToUse)
            : instance (std::move (instanceToUse))
        {
        }

        ~Vst3HostedPlugin() override { instance->releaseResources(); }

        //==============================================================================
        int getNumParameters() override { return instance->getParameters().size(); }

        float getParameter (int index) override { return instance->getParameters()[index]->getValue(); }

        void setParameter (int index, float normalisedValue) override
        {
            instance->getParameters()[index]->setValue (normalisedValue);
        }

        void setParameterText (int index, const juce::String& text) override
        {
            auto* parameter = instance->getParameters()[index];
            // The text is first turned into a normalised value by the parameter itself, then set
            // as that value.
            parameter->setValue (parameter->getValueForText (text));
        }

        juce::String getParameterName (int index) override { return instance->getParameters()[index]->getName (1024); }

        juce::String getParameterText (int index) override
        {
            return instance->getParameters()[index]->getCurrentValueAsText();
        }

        void prepare (double sampleRate, int blockSize) override { instance->prepareToPlay (sampleRate, blockSize); }

        void process (juce::AudioBuffer<float>& buffer) override
        {
            // Each block gets a fresh empty MIDI buffer.
            juce::MidiBuffer midi;
            instance->processBlock (buffer, midi);
        }

        juce::MemoryBlock getStateChunk() override
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            // The whole host state is taken, and only the component chunk inside it is returned.
            return getComponentChunk (state);
        }

        void setStateChunk (const juce::MemoryBlock& chunk) override
        {
            const auto state = makeHostState (chunk);
            // The bare chunk is wrapped into the host's state form, so a chunk from either format
            // can be restored.
            instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        }

    private:
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    class Vst2HostedPlugin final : public HostedPlugin
    {
    public:
        explicit Vst2HostedPlugin (std::unique_ptr<Vst2Host> hostToUse) : host (std::move (hostToUse)) {}

        //==============================================================================
        int getNumParameters() override { return host->getNumParameters(); }

        float getParameter (int index) override { return host->getParameter (index); }

        void setParameter (int index, float normalisedValue) override { host->setParameter (index, normalisedValue); }

        void setParameterText (int index, const juce::String& text) override
        {
            // A mutable copy, because effString2Parameter takes a non-const char pointer.
            auto utf8 = text.toStdString();
            host->dispatch (effString2Parameter, index, 0, utf8.data());
        }

        juce::String getParameterName (int index) override { return host->getParameterName (index); }

        juce::String getParameterText (int index) override { return host->getParameterDisplay (index); }

        void prepare (double sampleRate, int blockSize) override { host->prepare (sampleRate, blockSize); }

        void process (juce::AudioBuffer<float>& buffer) override { host->process (buffer); }

        juce::MemoryBlock getStateChunk() override { return host->getChunk(); }

        void setStateChunk (const juce::MemoryBlock& chunk) override { host->setChunk (chunk); }

    private:
        std::unique_ptr<Vst2Host> host;
    };
} // namespace

// Any format other than vst3 is named VST2.
juce::String toString (Format format) { return format == Format::vst3 ? "VST3" : "VST2"; }

std::unique_ptr<HostedPlugin> createHostedPlugin (Format format)
{
    if (format == Format::vst3)
    {
        // The VST3 instance is created at 48000 Hz with 512-sample blocks; no instance gives null.
        if (auto instance = createVst3Instance())
            return std::make_unique<Vst3HostedPlugin> (std::move (instance));

        return {};
    }

    auto host = std::make_unique<Vst2Host>();

    // A module that loaded but produced no effect also gives null.
    if (host->getEffect() == nullptr)
        return {};

    return std::make_unique<Vst2HostedPlugin> (std::move (host));
}

} // namespace PluginHosts
