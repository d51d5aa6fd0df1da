#include "host/PluginHosts.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

// Xlib comes last: its macros (None, Bool, Status, KeyPress, ...) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

/*
    The plug-in's own editor, opened by the hosts in real windows on the X display: VST3 through the
    framework's hosting inside a document window, VST2 through our own host inside a parent window
    that the test creates with Xlib. The windows are read back from the X server, so what is checked
    is what the plug-in drew, in whichever copy of the framework it runs.
*/

namespace juce::detail
{
// The framework's Linux message dispatch (juce_Messaging_linux.cpp). With modal loops off,
// runDispatchLoopUntil does not exist; the framework's own plug-in clients declare this function
// the same way to drive their message loop from a host (juce_LinuxMessageThread.h). One call runs
// whatever is ready on the run loop's descriptors: posted messages, so timer callbacks too, and X
// events. It runs on the test's main thread, which the GUI initialiser made the message thread.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

using PluginHosts::Format;

namespace
{
constexpr int editorWidth = 370;
constexpr int editorHeight = 270;

// Parameter indices: the switches "toms", "fromms", "todelta" and "fromdelt" are 0 to 3.
constexpr int toSampleDelta = 2, fromSampleDelta = 3, clampLevel = 4, dcRemover = 5;
constexpr int numParameters = 6;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

constexpr juce::uint32 background = 0xff102818;
constexpr juce::uint32 header = 0xff000000;
constexpr juce::uint32 faceOff = 0xff484848;
constexpr juce::uint32 faceOn = 0xff808080;

/** Long enough for one frame of drawing and a few 33 ms ticks even in sanitizer builds. */
constexpr int waitLimitMs = 5000;

//==============================================================================
/*
    Under Xvfb without a window manager the framework's window code raises harmless X errors
    (BadAtom from property requests on atoms that only a window manager creates), and Xlib's default
    handler ends the process on the first one. Each copy of the framework in the process (ours and
    one per module) installs its own handler while its window system lives and puts back the one it
    found when it goes, which may be the default. Like a DAW, the host installs its own, again after
    every step that may have started or ended a copy's window system.
*/
int ignoreXError (::Display*, XErrorEvent*) { return 0; }

void installXErrorHandler() { XSetErrorHandler (ignoreXError); }

/** 8-bit value of the channel that mask selects in an X pixel. */
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;

    int shift = 0;

    while (((mask >> shift) & 1) == 0)
        ++shift;

    const auto maximum = mask >> shift;
    const auto value = (pixel & mask) >> shift;
    return static_cast<juce::uint8> (value * 255 / maximum);
}

/** A connection of the test's own to the X display: the VST2 host's parent windows and screenshots. */
class XConnection final
{
public:
    XConnection()
    {
        // While clients come and go quickly (one process per cycle) the server's queue of waiting
        // connections can be full for a moment (the connection fails with EAGAIN): try again.
        display = XOpenDisplay (nullptr);
        const auto displaySet = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();

        for (int attempt = 0; display == nullptr && displaySet && attempt < 50; ++attempt)
        {
            juce::Thread::sleep (20);
            display = XOpenDisplay (nullptr);
        }
    }

    ~XConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    ::Display* get() const noexcept { return display; }

    /** The area of a window as the server shows it, children included; null when it cannot be read. */
    juce::Image capture (::Window window, juce::Rectangle<int> area) const
    {
        XSync (display, False);
        auto* xImage = XGetImage (display,
                                  window,
                                  area.getX(),
                                  area.getY(),
                                  static_cast<unsigned int> (area.getWidth()),
                                  static_cast<unsigned int> (area.getHeight()),
                                  AllPlanes,
                                  ZPixmap);

        if (xImage == nullptr)
            return {};

        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (xImage, x, y);
                image.setPixelAt (x,
                                  y,
                                  juce::Colour::fromRGB (channel (pixel, xImage->red_mask),
                                                         channel (pixel, xImage->green_mask),
                                                         channel (pixel, xImage->blue_mask)));
            }
        }

        XDestroyImage (xImage);
        return image;
    }

    /** A left click as the X server delivers it, to the innermost window under the point. */
    void click (::Window window, juce::Point<int> point) const
    {
        auto target = window;
        auto x = point.x, y = point.y;

        for (;;)
        {
            ::Window child = 0;
            int childX = 0, childY = 0;
            XTranslateCoordinates (display, target, target, x, y, &childX, &childY, &child);

            if (child == 0)
                break;

            ::Window grandchild = 0;
            XTranslateCoordinates (display, target, child, x, y, &childX, &childY, &grandchild);
            target = child;
            x = childX;
            y = childY;
        }

        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.time = CurrentTime;
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.state = type == ButtonPress ? 0 : Button1Mask;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            XSendEvent (display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }

        XSync (display, False);
    }

private:
    ::Display* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (XConnection)
};

/** A plain top-level X window, mapped, as a VST2 host gives the effect for effEditOpen. */
class XParentWindow final
{
public:
    XParentWindow (const XConnection& connectionToUse, int width, int height) : connection (connectionToUse)
    {
        auto* display = connection.get();
        const auto screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display,
                                      RootWindow (display, screen),
                                      40,
                                      40,
                                      static_cast<unsigned int> (width),
                                      static_cast<unsigned int> (height),
                                      0,
                                      BlackPixel (display, screen),
                                      BlackPixel (display, screen));
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~XParentWindow()
    {
        XDestroyWindow (connection.get(), window);
        XSync (connection.get(), False);
    }

    void* getHandle() const noexcept
    {
        return reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (window));
    }

    void resize (int width, int height)
    {
        XResizeWindow (connection.get(), window, static_cast<unsigned int> (width), static_cast<unsigned int> (height));
        XSync (connection.get(), False);
    }

    ::Window getWindow() const noexcept { return window; }

private:
    const XConnection& connection;
    ::Window window = 0;

    JUCE_DECLARE_NON_COPYABLE (XParentWindow)
};

//==============================================================================
/** What the plug-in reported to the host as its own doing, by parameter index. */
struct PluginReports
{
    std::multiset<int> writes;
    std::multiset<int> gestures; // begins and ends alike
};

/**
    One instance of the plug-in in its host, with the editor window that the host opens for it.
    Parameter writes here are the host's own (automation): they are not reported back to the host.
    What the plug-in reports to the host as its own writes and edit gestures is recorded.
*/
class EditorSession
{
public:
    explicit EditorSession (const XConnection& connectionToUse) : connection (connectionToUse) {}
    virtual ~EditorSession() = default;

    virtual bool openEditor() = 0;
    virtual void closeEditor() = 0;

    /** The size of the editor as the host sees it. */
    virtual juce::Rectangle<int> getEditorSize() = 0;

    /** Runs the host's part of the message loop for a moment; VST2 hosts call effEditIdle here. */
    virtual void idle() = 0;

    /** The host resizes the window that holds the editor. */
    virtual void resizeWindow (int width, int height) = 0;

    virtual float getParameter (int index) = 0;
    virtual void setParameter (int index, float value) = 0;

    virtual void prepare() = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;

    /** What the plug-in reported since the last call. */
    virtual PluginReports takePluginReports() = 0;

    //==============================================================================
    /** The editor's area of the host window, read from the X server; null while no editor shows. */
    juce::Image capture()
    {
        const auto window = getHostWindow();

        if (window == 0)
            return {};

        return connection.capture (window, juce::Rectangle<int> (editorWidth, editorHeight) + getEditorOrigin());
    }

    /** A user's click at a point of the editor. */
    void click (juce::Point<int> point)
    {
        if (const auto window = getHostWindow(); window != 0)
            connection.click (window, point + getEditorOrigin());
    }

    /** Dispatches messages and idles the editor for the given time. */
    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        do
        {
            dispatchPendingMessages();
            idle();
            installXErrorHandler();
            juce::Thread::sleep (5);
        } while (juce::Time::getMillisecondCounterHiRes() < end);
    }

    /** Pumps until the captured editor satisfies the predicate or the wait limit passes; the last capture. */
    juce::Image pumpUntil (const std::function<bool (const juce::Image&)>& predicate)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + waitLimitMs;
        juce::Image image;

        do
        {
            pump (20);
            image = capture();
        } while (! (image.isValid() && predicate (image)) && juce::Time::getMillisecondCounterHiRes() < end);

        return image;
    }

    static void dispatchPendingMessages()
    {
        // Bounded, so that a callback that keeps posting cannot hold the test here.
        for (int i = 0; i < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

protected:
    /** The host's window that holds the editor, and where the editor lies in it. */
    virtual ::Window getHostWindow() = 0;
    virtual juce::Point<int> getEditorOrigin() = 0;

    const XConnection& connection;
};

//==============================================================================
class Vst3EditorSession final : public EditorSession, private juce::AudioProcessorListener
{
public:
    Vst3EditorSession (std::unique_ptr<juce::AudioPluginInstance> instanceToUse, const XConnection& x)
        : EditorSession (x), instance (std::move (instanceToUse))
    {
        instance->addListener (this);
    }

    ~Vst3EditorSession() override
    {
        closeEditor();
        instance->removeListener (this);
        instance->releaseResources();
    }

    //==============================================================================
    bool openEditor() override
    {
        auto* editor = instance->createEditorIfNeeded();

        if (editor == nullptr)
            return false;

        window = std::make_unique<juce::DocumentWindow> ("Brivant Pellomar", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar (false);
        window->setContentOwned (editor, true);
        window->setTopLeftPosition (40, 40);
        window->setVisible (true);
        installXErrorHandler();
        return true;
    }

    void closeEditor() override
    {
        window = nullptr; // deletes the editor, which the host owns
        installXErrorHandler();
    }

    juce::Rectangle<int> getEditorSize() override
    {
        if (auto* editor = getEditor())
            return editor->getLocalBounds();

        return {};
    }

    // The framework's VST3 client registers its message queue and X connection with the host's run
    // loop (IRunLoop, which the framework's host serves from its own message loop) when its view is
    // attached, and takes the host's message thread as its own: dispatching ours drives both.
    void idle() override {}

    void resizeWindow (int width, int height) override
    {
        if (window != nullptr)
            window->setSize (width, height);

        if (auto* editor = getEditor())
            editor->setSize (width, height);
    }

    //==============================================================================
    float getParameter (int index) override { return instance->getParameters()[index]->getValue(); }

    void setParameter (int index, float value) override { instance->getParameters()[index]->setValue (value); }

    void prepare() override { instance->prepareToPlay (sampleRate, blockSize); }

    void process (juce::AudioBuffer<float>& buffer) override
    {
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
    }

    PluginReports takePluginReports() override
    {
        const juce::ScopedLock lock (reportsLock);
        return std::exchange (reports, {});
    }

private:
    //==============================================================================
    juce::Component* getEditor() const { return window != nullptr ? window->getContentComponent() : nullptr; }

    ::Window getHostWindow() override
    {
        if (window == nullptr || window->getPeer() == nullptr)
            return 0;

        return static_cast<::Window> (
            reinterpret_cast<juce::pointer_sized_uint> (window->getPeer()->getNativeHandle()));
    }

    juce::Point<int> getEditorOrigin() override
    {
        return window != nullptr ? window->getLocalPoint (getEditor(), juce::Point<int>()) : juce::Point<int>();
    }

    // The framework's host calls these for edits and gestures that the plug-in performs (and for
    // values that it syncs from the plug-in), never for the host's own setValue.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        const juce::ScopedLock lock (reportsLock);
        reports.writes.insert (index);
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (reportsLock);
        reports.gestures.insert (index);
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (reportsLock);
        reports.gestures.insert (index);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::DocumentWindow> window;

    juce::CriticalSection reportsLock;
    PluginReports reports;
};

//==============================================================================
class Vst2EditorSession final : public EditorSession
{
public:
    Vst2EditorSession (std::unique_ptr<PluginHosts::Vst2Host> hostToUse, const XConnection& x)
        : EditorSession (x), host (std::move (hostToUse))
    {
    }

    ~Vst2EditorSession() override { closeEditor(); }

    //==============================================================================
    bool openEditor() override
    {
        const auto rect = host->getEditorRect();

        if (rect.isEmpty())
            return false;

        editorRect = rect;
        parent = std::make_unique<XParentWindow> (connection, rect.getWidth(), rect.getHeight());
        const auto opened = host->openEditor (parent->getHandle());
        installXErrorHandler();

        if (! opened)
            parent = nullptr;

        return opened;
    }

    void closeEditor() override
    {
        if (parent == nullptr)
            return;

        host->closeEditor();
        parent = nullptr;
        installXErrorHandler();
    }

    /** Closes the effect as a host may do: with the editor still open, before the parent window goes. */
    void closeEffectWithEditorOpen()
    {
        host = nullptr;
        parent = nullptr;
        installXErrorHandler();
    }

    juce::Rectangle<int> getEditorSize() override { return editorRect; }

    // While its editor is open, the framework's VST2 client on Linux stops its own message thread
    // and takes the thread that opened the editor as its message thread; effEditIdle then runs what
    // is pending there (its timers, repaints and X events), so the host calls it regularly.
    void idle() override
    {
        if (parent != nullptr)
            host->idleEditor();
    }

    void resizeWindow (int width, int height) override
    {
        if (parent != nullptr)
            parent->resize (width, height);
    }

    //==============================================================================
    float getParameter (int index) override { return host->getParameter (index); }

    void setParameter (int index, float value) override { host->setParameter (index, value); }

    void prepare() override { host->prepare (sampleRate, blockSize); }

    void process (juce::AudioBuffer<float>& buffer) override { host->process (buffer); }

    PluginReports takePluginReports() override
    {
        PluginReports reports;

        for (const auto& call : host->getRecordedCalls())
            (call.opcode == audioMasterAutomate ? reports.writes : reports.gestures).insert (call.index);

        host->clearRecordedCalls();
        return reports;
    }

private:
    ::Window getHostWindow() override { return parent != nullptr ? parent->getWindow() : 0; }

    juce::Point<int> getEditorOrigin() override { return {}; }

    std::unique_ptr<PluginHosts::Vst2Host> host;
    std::unique_ptr<XParentWindow> parent;
    juce::Rectangle<int> editorRect;
};

//==============================================================================
juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

/** The face of mode button i, sampled at two corners clear of its text. */
bool buttonFaceIs (const juce::Image& image, int index, juce::uint32 colour)
{
    const auto top = 70 + 50 * index;
    return argb (image, 18, top + 2) == colour && argb (image, 150, top + 30) == colour;
}

/** Whether the knob's light pointer bar lies along the direction of the normalised value. */
bool pointerShows (const juce::Image& image, int knob, float value)
{
    // Knob drawing area (160 or 255, 80, 110, 80): centre 55 in and 6 below its middle; radius 32,
    // so the bar runs from about 10 to 23 units out; angles from 1.2 pi to 2.8 pi, clockwise from 12.
    const juce::Point<double> centre (knob == 0 ? 215.0 : 310.0, 126.0);
    const auto angle = juce::MathConstants<double>::pi * (1.2 + 1.6 * static_cast<double> (value));

    for (const auto distance : { 13.0, 16.0, 19.0 })
    {
        const auto x = juce::roundToInt (centre.x + distance * std::sin (angle));
        const auto y = juce::roundToInt (centre.y - distance * std::cos (angle));
        const auto c = image.getPixelAt (x, y);

        if (juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) < 0xd0)
            return false;
    }

    return true;
}

bool showsSwitches (const juce::Image& image, std::array<bool, 4> switches)
{
    for (int i = 0; i < 4; ++i)
        if (! buttonFaceIs (image, i, switches[static_cast<size_t> (i)] ? faceOn : faceOff))
            return false;

    return true;
}

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}

std::vector<float> getParameters (EditorSession& session)
{
    std::vector<float> values;

    for (int i = 0; i < numParameters; ++i)
        values.push_back (session.getParameter (i));

    return values;
}

//==============================================================================
class EditorHostTest : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        installXErrorHandler();

        // Without a display there is nothing to test; with one, failing to reach it is a failure.
        if (connection.get() == nullptr)
        {
            if (std::getenv ("DISPLAY") != nullptr)
                FAIL() << "cannot open the X display " << std::getenv ("DISPLAY");

            GTEST_SKIP() << "no X display (run under xvfb-run)";
        }

        if (GetParam() == Format::vst3)
        {
            if (auto instance = PluginHosts::createVst3Instance (sampleRate, blockSize))
                session = std::make_unique<Vst3EditorSession> (std::move (instance), connection);
        }
        else
        {
            auto host = std::make_unique<PluginHosts::Vst2Host>();

            if (host->getEffect() != nullptr)
                session = std::make_unique<Vst2EditorSession> (std::move (host), connection);
        }

        installXErrorHandler();
        ASSERT_NE (session, nullptr);
        session->prepare();
    }

    void TearDown() override
    {
        session = nullptr;
        EditorSession::dispatchPendingMessages();
        installXErrorHandler();
    }

    juce::String fileSuffix() const { return GetParam() == Format::vst3 ? "vst3" : "vst2"; }

    XConnection connection;
    std::unique_ptr<EditorSession> session;
};

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return PluginHosts::toString (info.param).toStdString();
}

//==============================================================================
// The editor opens at its size in a real window, draws the parameters as they are, follows the
// host's automation within a few ticks, and writes nothing back that the user did not ask for.
TEST_P (EditorHostTest, OpensInAWindowAndFollowsTheHost)
{
    ASSERT_TRUE (session->openEditor());
    EXPECT_EQ (session->getEditorSize(), juce::Rectangle<int> (editorWidth, editorHeight));

    // Defaults: all switches off, both knobs at 0.5 (pointer straight up).
    const auto initial = session->pumpUntil (
        [] (const juce::Image& image)
        { return showsSwitches (image, {}) && pointerShows (image, 0, 0.5f) && pointerShows (image, 1, 0.5f); });
    ASSERT_TRUE (initial.isValid());
    savePng (initial, "editor-" + fileSuffix() + "-default.png");

    EXPECT_EQ (argb (initial, 5, 60), background);
    EXPECT_EQ (argb (initial, 365, 265), background);
    EXPECT_EQ (argb (initial, 3, 12), header);
    EXPECT_TRUE (showsSwitches (initial, {}));
    EXPECT_TRUE (pointerShows (initial, 0, 0.5f));
    EXPECT_TRUE (pointerShows (initial, 1, 0.5f));

    // The host turns "From Sample Delta" on and moves "Soft-clamp Level" to the top, with audio running.
    session->setParameter (fromSampleDelta, 1.0f);
    session->setParameter (clampLevel, 1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    session->process (buffer);

    const std::array<bool, 4> switches { false, false, false, true };
    const auto followed = session->pumpUntil (
        [&] (const juce::Image& image) { return showsSwitches (image, switches) && pointerShows (image, 0, 1.0f); });
    ASSERT_TRUE (followed.isValid());
    savePng (followed, "editor-" + fileSuffix() + ".png");

    EXPECT_TRUE (showsSwitches (followed, switches));
    EXPECT_TRUE (pointerShows (followed, 0, 1.0f));
    EXPECT_FALSE (pointerShows (followed, 0, 0.5f));
    EXPECT_TRUE (pointerShows (followed, 1, 0.5f));
    EXPECT_EQ (argb (followed, 5, 60), background);

    const auto whileFollowing = session->takePluginReports();
    EXPECT_EQ (whileFollowing.writes, std::multiset<int>());
    EXPECT_EQ (whileFollowing.gestures, std::multiset<int>());

    // The user clicks "To Sample Delta": the plug-in writes it on and its partner off, once each,
    // with host notification and no gesture, and the two buttons swap.
    session->click ({ 85, 187 });

    const std::array<bool, 4> clicked { false, false, true, false };
    const auto afterClick =
        session->pumpUntil ([&] (const juce::Image& image) { return showsSwitches (image, clicked); });
    EXPECT_TRUE (showsSwitches (afterClick, clicked));

    const auto fromClick = session->takePluginReports();
    EXPECT_EQ (fromClick.writes, (std::multiset<int> { toSampleDelta, fromSampleDelta }));
    EXPECT_EQ (fromClick.gestures, std::multiset<int>());

    session->closeEditor();
    session->pump (20);

    const auto afterClose = session->takePluginReports();
    EXPECT_EQ (afterClose.writes, std::multiset<int>());
    EXPECT_EQ (getParameters (*session), (std::vector<float> { 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f }));
}

// Opened and closed many times, sometimes at once and sometimes after ticks, resized by the host,
// while audio runs on one thread and another automates the two knobs' parameters: nothing breaks,
// and the switches, which no one writes, keep their values and are never written by the plug-in.
TEST_P (EditorHostTest, OpenCloseAndResizeWhileAudioAndAutomationRun)
{
    const std::vector<float> switches { 1.0f, 0.0f, 0.0f, 1.0f };
    static constexpr std::array<bool, 4> shownSwitches { true, false, false, true };

    for (int i = 0; i < 4; ++i)
        session->setParameter (i, switches[static_cast<size_t> (i)]);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> lastClampLevel { -1.0f }, lastDcRemover { -1.0f };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            int start = 0;
            const auto noise = TestSignals::noise (blockSize * 64, 3, 0.5f);

            while (! stop)
            {
                for (int channel = 0; channel < 2; ++channel)
                    TestSignals::copyInto (buffer, channel, noise, start);

                session->process (buffer);
                start = (start + blockSize) % (blockSize * 63);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });

    std::thread automation (
        [&]
        {
            juce::Random random (7);

            while (! stop)
            {
                const auto level = random.nextFloat();
                const auto corner = random.nextFloat();
                session->setParameter (clampLevel, level);
                session->setParameter (dcRemover, corner);
                lastClampLevel = level;
                lastDcRemover = corner;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    constexpr int cycles = 20;
    int opened = 0;

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        if (! session->openEditor())
            continue;

        ++opened;

        switch (cycle % 4)
        {
            case 0: // closed at once, before any tick
                break;

            case 1: // a few ticks
                session->pump (80);
                break;

            case 2: // the host makes the window larger, then smaller than the editor
            {
                session->pump (20);
                session->resizeWindow (500 + cycle, 400);
                const auto shown =
                    session->pumpUntil ([] (const juce::Image& image) { return showsSwitches (image, shownSwitches); });
                EXPECT_TRUE (shown.isValid() && showsSwitches (shown, shownSwitches)) << "cycle " << cycle;
                session->resizeWindow (200, 100);
                session->pump (40);
                break;
            }

            default: // idle once, then closed
                session->pump (1);
                break;
        }

        session->closeEditor();
    }

    // The last window stays open until the threads stop, so that the final values are checked with
    // an editor that has ticked since the last automation.
    const auto lastOpened = session->openEditor();
    session->pump (80);
    stop = true;
    automation.join();
    audio.join();
    session->pump (80);

    // Once automation stops, the host's last values are what the plug-in holds: no tick of the
    // editor wrote a knob's stale value back.
    const auto parameters = getParameters (*session);
    session->closeEditor();

    EXPECT_EQ (opened, cycles);
    EXPECT_TRUE (lastOpened);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (std::vector<float> (parameters.begin(), parameters.begin() + 4), switches);
    EXPECT_EQ (parameters[clampLevel], lastClampLevel.load());
    EXPECT_EQ (parameters[dcRemover], lastDcRemover.load());
    const auto reports = session->takePluginReports();
    EXPECT_EQ (reports.writes, std::multiset<int>());
    EXPECT_EQ (reports.gestures, std::multiset<int>());
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorHostTest, testing::Values (Format::vst3, Format::vst2), formatName);

//==============================================================================
// A VST2 host may close the effect while its editor is still open and only then destroy the window
// that held it. Whether anything goes wrong then depends on what the plug-in's threads are doing at
// that moment, so each close order runs many times, each in a process of its own: a crash there
// fails the cycle without taking the other tests down.
struct CloseOrder
{
    const char* name;
    int idleMs; // the host idles the open editor this long before effClose
    bool resize; // the host resizes its window first
};

/** One host process: open the editor, idle it, resize its window if asked, close the effect with the
    editor open, destroy the window and exit. */
[[noreturn]] void closeEffectWithEditorOpen (const CloseOrder& order)
{
    installXErrorHandler();
    XConnection connection;

    if (connection.get() == nullptr)
        std::_Exit (2);

    auto host = std::make_unique<PluginHosts::Vst2Host>();

    if (host->getEffect() == nullptr)
        std::_Exit (3);

    installXErrorHandler();
    Vst2EditorSession session (std::move (host), connection);
    session.prepare();

    if (! session.openEditor())
        std::_Exit (4);

    if (order.resize)
    {
        session.pump (20);
        session.resizeWindow (500, 400);
        session.pump (20);
        session.resizeWindow (200, 100);
    }

    if (order.idleMs > 0)
        session.pump (order.idleMs);

    session.closeEffectWithEditorOpen();

    // The host goes on for a moment, as it would, before it exits.
    for (int i = 0; i < 10; ++i)
    {
        EditorSession::dispatchPendingMessages();
        juce::Thread::sleep (5);
    }

    std::exit (0);
}

TEST (Vst2EditorHost, EffectClosedWithItsEditorOpen)
{
    if (XConnection().get() == nullptr)
    {
        if (std::getenv ("DISPLAY") != nullptr)
            FAIL() << "cannot open the X display " << std::getenv ("DISPLAY");

        GTEST_SKIP() << "no X display (run under xvfb-run)";
    }

    // Each cycle starts the test binary afresh, rather than forking a process that runs threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const CloseOrder orders[] {
        { "at once, with no idle", 0, false },  { "after 40 ms of idling", 40, false },
        { "after 60 ms of idling", 60, false }, { "after 90 ms of idling", 90, false },
        { "after long idling", 500, false },    { "after a resize", 60, true },
    };

    constexpr int cyclesPerOrder = 6;

    for (const auto& order : orders)
        for (int cycle = 0; cycle < cyclesPerOrder; ++cycle)
            EXPECT_EXIT (closeEffectWithEditorOpen (order), testing::ExitedWithCode (0), "")
                << "closed " << order.name << ", cycle " << cycle;
}

} // namespace
