// The knobs and buttons as they are drawn: the editor's own controls, with their real sizes, properties and
// parameter texts, in their states side by side, against reference pictures (tests/editor/golden) at 100 %
// and 200 %. Each picture is a row of one control in several states on the editor's dark ground.
#include "editor/AnimatedKnobSlider.h"
#include "editor/EditorLookAndFeels.h"
#include "editor/UiScale.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/GoldenImages.h"

#include <functional>
#include <ostream>

using vantrelo::ParameterIds;

namespace
{
using vantrelo::AnimatedKnobSlider;
using vantrelo::test::EditorTest;
namespace keys = vantrelo::ButtonProperties;

// Filled under every control picture and around them in the composed sheet, so the transparent
// parts of a control show the editor's dark ground.
const juce::Colour ground (0xff16150fu);

// The parameter values behind the knobs' texts: set before the editor opens, away from the defaults.
struct ParameterValue
{
    vantrelo::ParameterId id;
    float value;
};

// Values are in each parameter's own units; SetUp converts them with convertTo0to1 before the
// editor opens, so every knob's text is fixed for the reference pictures whatever the defaults
// are.
constexpr ParameterValue fixedParameterValues[] = {
    { ParameterIds::inputGain, -6.0f }, { ParameterIds::detail, 0.62f }, { ParameterIds::sensitivity, 0.25f }, { ParameterIds::retrigger, 40.0f },
    { ParameterIds::leveling, 0.3f },   { ParameterIds::mix, 0.75f },    { ParameterIds::output, 3.0f },
};

// Controls painted one after another, left to right, with a gap, on the ground colour.
class Row
{
public:
    // The gap is both the space between pictures and the margin around the whole row.
    explicit Row (int gapPixels) : gap (gapPixels) {}

    // Paints the component (with its children) in its current state as the next picture of the row.
    void add (juce::Component& component)
    {
        // jmax keeps a zero-sized component from making an empty image; the ARGB image starts
        // cleared, then gets the ground before the component paints over it.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
        {
            // Scoped so the Graphics context is finished with the image before the image is kept
            // in the row.
            juce::Graphics g (image);
            g.fillAll (ground);
            // The true argument paints without applying the component's own alpha, so any dimming
            // seen comes from how the look-and-feel draws it.
            component.paintEntireComponent (g, true);
        }
        pictures.push_back (image);
    }

    // A picture of its own as the next picture of the row.
    void addPicture (const juce::Image& picture) { pictures.push_back (picture); }

    // Places the pictures left to right, top-aligned, one gap apart. With a gap of 6 and pictures
    // 50×40 and 70×60, the sheet is 6+56+76 = 138 wide and 60+12 = 72 high, with the pictures at x
    // 6 and 62.
    juce::Image compose() const
    {
        int width = gap, height = 0;
        for (const auto& p : pictures)
        {
            width += p.getWidth() + gap;
            height = juce::jmax (height, p.getHeight());
        }

        // RGB has no alpha, so the sheet compared with the reference is fully opaque.
        juce::Image sheet (juce::Image::RGB, width, height + 2 * gap, true);
        juce::Graphics g (sheet);
        g.fillAll (ground);

        int x = gap;
        for (const auto& p : pictures)
        {
            g.drawImageAt (p, x, gap);
            x += p.getWidth() + gap;
        }

        return sheet;
    }

private:
    int gap;
    std::vector<juce::Image> pictures;
};

// name becomes both the test's name and the suffix of the reference picture; preset is the UI
// scale preset published before the editor opens.
struct PictureCase
{
    const char* name;
    int preset;
};

// Lets GoogleTest print a case by its name rather than as raw bytes.
void PrintTo (const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorControlPicture : public EditorTest, public ::testing::WithParamInterface<PictureCase>
{
protected:
    // The order matters: parameters get their values and the scale preset is published before
    // openEditor, because the editor reads both when it is built. The width check then confirms
    // the preset took effect: 700 at preset 0, 1400 at preset 2.
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = makeProcessor();

        for (const auto& p : fixedParameterValues)
        {
            auto* parameter = processor->getParameterTree().getParameter (p.id);
            ASSERT_NE (parameter, nullptr) << p.id.id();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (p.value));
        }

        UserSettings::getProcessWide().publishUiScalePreset (GetParam().preset);
        editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (editor->getWidth(), GetParam().preset == 2 ? 1400 : 700) << "the display is too small for this UI scale";
        // The same factor sizes the gap, the browser buttons and the plain slider's uiScale
        // property.
        scale = vantrelo::uiScaleFactorForIndex (GetParam().preset);
    }

    void TearDown() override
    {
        // The editor was opened on this processor, so it is destroyed first.
        editor.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    // Returns a new access object on each call; callers that keep references into it must hold it
    // in a local.
    EditorTestAccess access() { return EditorTestAccess (*editor); }
    // The base 6-pixel gap, scaled by the UI factor.
    int gap() const { return vantrelo::scaleIntByFactor (scale, 6); }

    // Searches only the editor's direct children by name. On a miss it records a non-fatal failure
    // and returns the samples button, so the row can still be drawn.
    juce::TextButton& browserButton (const juce::String& name)
    {
        for (auto* child : editor->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == name)
                return *button;

        ADD_FAILURE() << "no button " << name;
        return dynamic_cast<juce::TextButton&> (access().samplesButton());
    }

    void expectMatches (const Row& row, const char* what)
    {
        // The reference picture's name is "<what>_<case>", e.g. "knobs_200".
        vantrelo::test::expectMatchesGoldenImage (row.compose(), juce::String (what) + "_" + juce::String (GetParam().name));
    }

    std::unique_ptr<NewProjectAudioProcessor> processor;
    std::unique_ptr<NewProjectAudioProcessorEditor> editor;
    float scale = 1.0f;
};

TEST_P (EditorControlPicture, KnobsAtRestHoveredAndActive)
{
    struct State
    {
        float hover, active;
    };

    // Knob k in state k: INPUT at rest, THRESHOLD hovered, DEPTH half hovered, HOLD hovered and active,
    // LEVELING active only, MIX hovered and half active, OUTPUT a quarter hovered.
    const State states[] = { { 0, 0 }, { 1, 0 }, { 0.5f, 0 }, { 1, 1 }, { 0, 1 }, { 1, 0.5f }, { 0.25f, 0 } };

    Row row (gap());
    for (int k = 0; k < NewProjectAudioProcessorEditor::numKnobs; ++k)
    {
        auto* knob = dynamic_cast<AnimatedKnobSlider*> (&access().knob (k));
        ASSERT_NE (knob, nullptr);
        // Hover and active amounts are set directly instead of through the mouse, so each picture
        // shows an exact blend.
        knob->hoverAmount = states[k].hover;
        knob->activeAmount = states[k].active;
        row.add (*knob);
    }

    // A slider that is not an animated knob is drawn fully lit, with its value pill.
    juce::Slider plain (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    // Borrows the knob's look-and-feel and passes the scale through the uiScale property, as the
    // editor's own knobs receive it.
    plain.setLookAndFeel (&access().knob (0).getLookAndFeel());
    plain.getProperties().set (keys::uiScale, (double) scale);
    plain.setRange (0.0, 10.0);
    plain.setValue (7.25);
    plain.setTextValueSuffix (" ms");
    // Given the knob's size so it sits in the row like the knobs.
    plain.setSize (access().knob (0).getWidth(), access().knob (0).getHeight());
    row.add (plain);
    // Detached before the slider goes out of scope, so it no longer refers to the knob's
    // look-and-feel.
    plain.setLookAndFeel (nullptr);

    expectMatches (row, "knobs");
}

TEST_P (EditorControlPicture, SlotButtonsInTheirStates)
{
    struct State
    {
        const char* what;
        bool content, muted, active, enabled;
        juce::uint32 accent;
        juce::Button::ButtonState buttonState;
    };

    const State states[] = {
        { "empty", false, false, false, true, 0, juce::Button::buttonNormal },
        { "loaded", true, false, false, true, 0, juce::Button::buttonNormal },
        { "loaded, active", true, false, true, true, 0, juce::Button::buttonNormal },
        { "loaded, muted", true, true, false, true, 0, juce::Button::buttonNormal },
        { "loaded, muted, active", true, true, true, true, 0, juce::Button::buttonNormal },
        { "empty, muted: the slash only", false, true, false, true, 0, juce::Button::buttonNormal },
        { "loaded, hovered", true, false, false, true, 0, juce::Button::buttonOver },
        { "loaded, pressed", true, false, false, true, 0, juce::Button::buttonDown },
        { "accent, active", true, false, true, true, 0xff6fb1d9u, juce::Button::buttonNormal },
        { "accent, muted", true, true, false, true, 0xff6fb1d9u, juce::Button::buttonNormal },
        { "disabled, loaded", true, false, false, false, 0, juce::Button::buttonNormal },
    };

    Row row (gap());
    int index = 0;
    for (const auto& s : states)
    {
        SCOPED_TRACE (s.what);
        // There are more states than slot buttons, so the buttons are reused in turn. Each state
        // sets every property, so nothing carries over from a button's previous picture.
        auto& button = access().slotButton (index++ % NewProjectAudioProcessorEditor::numSlots);
        // As the matrix toolbar marks its slot buttons.
        auto& p = button.getProperties();
        p.set (keys::matrixExactAccent, true);
        p.set (keys::matrixSlotButton, true);
        p.set (keys::matrixSlotHasContent, s.content);
        p.set (keys::matrixSlotMuted, s.muted);
        // The two accent states pass a colour; every other state passes 0.
        p.set (keys::matrixAccentArgb, (int) s.accent);
        // An active button gets a fill alpha of 0.8, any other 0.62.
        p.set (keys::matrixFilledFillAlpha, s.active ? 0.8 : 0.62);
        button.setToggleState (s.active, juce::dontSendNotification);
        button.setEnabled (s.enabled);
        button.setState (s.buttonState);
        row.add (button);
        button.setState (juce::Button::buttonNormal);
    }

    expectMatches (row, "slot_buttons");
}

TEST_P (EditorControlPicture, TheLiveModeButtonInItsStates)
{
    struct State
    {
        bool on, enabled;
        juce::Button::ButtonState buttonState;
    };

    const State states[] = {
        { false, true, juce::Button::buttonNormal }, { false, true, juce::Button::buttonOver },
        { false, true, juce::Button::buttonDown },   { true, true, juce::Button::buttonNormal },
        { true, true, juce::Button::buttonOver },    { true, true, juce::Button::buttonDown },
        { false, false, juce::Button::buttonNormal }, { true, false, juce::Button::buttonNormal },
    };

    auto& live = access().liveModeButton();
    Row row (gap());
    for (const auto& s : states)
    {
        // Enabled first, then toggled, then given the state's enabled flag, so both disabled
        // pictures (off and on) are reached the same way.
        live.setEnabled (true);
        live.setToggleState (s.on, juce::dontSendNotification);
        live.setEnabled (s.enabled);
        live.setState (s.buttonState);
        row.add (live);
        live.setState (juce::Button::buttonNormal);
    }

    expectMatches (row, "live_mode_button");
}

TEST_P (EditorControlPicture, TheOtherButtonsInTheirStates)
{
    // Scales base pixel sizes as gap() does, e.g. the browser buttons' widths and their base
    // height of 20.
    auto R = [this] (int base) { return vantrelo::scaleIntByFactor (scale, base); };
    Row row (gap());

    // Runs the optional preparation, paints, then resets the button to normal so hover and pressed
    // looks don't reach the next picture. Toggle and enabled settings do persist, which is why the
    // trim button is switched on and then back off.
    auto add = [&] (juce::Button& button, std::function<void()> prepare)
    {
        if (prepare)
            prepare();
        row.add (button);
        button.setState (juce::Button::buttonNormal);
    };

    // Held in a local because access() returns a temporary; the lambdas below keep references into
    // this one object.
    auto access_ = access();
    auto& a = access_;
    add (a.samplesButton(), {});
    add (a.samplesButton(), [&] { a.samplesButton().setState (juce::Button::buttonOver); });
    add (a.linkButton(), [&] { a.linkButton().setState (juce::Button::buttonDown); });
    add (a.trimButton(), [&] { a.trimButton().setToggleState (true, juce::dontSendNotification); });
    add (a.trimButton(), [&] { a.trimButton().setToggleState (false, juce::dontSendNotification); });
    add (a.autoButton(), {});
    add (a.velocityPriorityButton(), [&] { a.velocityPriorityButton().setToggleState (true, juce::dontSendNotification); });
    add (a.roundRobinPriorityButton(), [&]
         {
             // as the matrix toolbar leaves a priority button it disables
             a.roundRobinPriorityButton().getProperties().set (keys::disabledVisualAlpha, 0.34);
             a.roundRobinPriorityButton().setEnabled (false);
         });
    add (a.undoButton(), {}); // disabled from the start
    add (a.uiScaleButton(), {});
    add (a.uiScaleButton(), [&] { a.uiScaleButton().setState (juce::Button::buttonOver); });
    add (a.uiScaleButton(), [&] { a.uiScaleButton().setState (juce::Button::buttonDown); });

    // The browser's buttons, at their sizes in the open browser.
    struct BrowserButton
    {
        const char* name;
        int width;
        bool available;
        juce::Button::ButtonState buttonState;
    };

    // Widths are base sizes and are scaled with R; available is passed to the look-and-feel as the
    // action-available property.
    const BrowserButton browserButtons[] = {
        { "LOAD", 53, true, juce::Button::buttonNormal },   { "LOAD", 53, true, juce::Button::buttonOver },
        { "LOAD", 53, false, juce::Button::buttonNormal },  { "CANCEL", 20, true, juce::Button::buttonNormal },
        { "< REMOVE", 53, true, juce::Button::buttonNormal }, { "< REMOVE", 53, false, juce::Button::buttonOver },
        { "ADD >", 56, true, juce::Button::buttonNormal },  { "ADD >", 56, false, juce::Button::buttonNormal },
        { "PREVIEW", 70, true, juce::Button::buttonNormal },
    };

    for (const auto& b : browserButtons)
    {
        auto& button = browserButton (b.name);
        // Captures b and button by reference; this is fine because add runs the preparation at
        // once, within this loop iteration.
        add (button, [&]
             {
                 button.setSize (R (b.width), R (20));
                 button.getProperties().set (keys::browserActionAvailable, b.available);
                 button.setState (b.buttonState);
             });
    }

    expectMatches (row, "buttons");
}

TEST_P (EditorControlPicture, TheBrowsersPopupMenu)
{
    // The menu as the framework draws it with the look-and-feel: the background, then each item in its row.
    vantrelo::SampleBrowserPopupLookAndFeel lookAndFeel;
    // The look-and-feel is not attached to any component here, so the scale is set on it directly.
    lookAndFeel.scale = scale;

    struct Item
    {
        const char* text;
        bool separator, active, highlighted, ticked;
        const char* shortcut;
    };

    const Item items[] = {
        { "Home", false, true, false, false, "" },
        { "Desktop", false, true, true, false, "" },        // under the mouse
        { "Music", false, true, false, true, "" },          // ticked: the current place
        { "Missing drive", false, false, false, false, "" }, // inactive
        { "", true, true, false, false, "" },
        { "Add current folder to Favorites", false, true, false, false, "F" },
    };

    // The menu is as wide as its widest item and as high as all its items together, plus the
    // border on both sides. For example, a border of 2 and rows totalling 108 give a height of
    // 112.
    const auto border = lookAndFeel.getPopupMenuBorderSize();
    int width = 0, height = 2 * border;
    for (const auto& item : items)
    {
        int w = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize (item.text, item.separator, 17, w, h);
        width = juce::jmax (width, w);
        height += h;
    }
    width += 2 * border;

    juce::Image menu (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (menu);
        g.fillAll (ground);
        lookAndFeel.drawPopupMenuBackground (g, width, height);

        int y = border;
        for (const auto& item : items)
        {
            int w = 0, h = 0;
            // The same size query as the measuring pass, so each row's height matches the height
            // counted above.
            lookAndFeel.getIdealPopupMenuItemSize (item.text, item.separator, 17, w, h);
            const juce::Rectangle<int> area (0, 0, width - 2 * border, h);
            // ScopedSaveState restores the origin after each item, so the setOrigin calls don't
            // add up.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (border, y);
            lookAndFeel.drawPopupMenuItem (g, area, item.separator, item.active, item.highlighted, item.ticked, false,
                                           item.text, item.shortcut, nullptr, nullptr);
            y += h;
        }
    }

    Row row (gap());
    // Wrapped in a row so the menu gets the same margins and reference naming as the other
    // pictures.
    row.addPicture (menu);
    expectMatches (row, "popup_menu");
}

// One case per scale: preset 0 is checked against the "100" pictures, preset 2 against the "200"
// pictures.
const PictureCase pictureCases[] = { { "100", 0 }, { "200", 2 } };

// The name generator uses the case name, so tests are reported as, e.g.,
// Scales/EditorControlPicture.TheBrowsersPopupMenu/200.
INSTANTIATE_TEST_SUITE_P (Scales, EditorControlPicture, ::testing::ValuesIn (pictureCases),
                          [] (const ::testing::TestParamInfo<PictureCase>& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
