/*
 * Pins down what a clickable control reports for pointer input: handlers are registered for a mask
 * of events, and a delivery hands them the mask that occurred. A fixture shows a window with the
 * control in it, the pointer helper plays presses, moves and releases, and a recording handler
 * collects the masks, whose exact order is then compared. Long presses run on a virtual clock, so
 * no test waits for their delay. Later tests set the flags directly to check the state number, the
 * content chosen for it, and how delivery copes with gone targets and throwing handlers.
 */
#include "Controls/TqKitControl.h"

#include <gtest/gtest.h>

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Controls/TqKit.h"
#include "Controls/TqKitHighlightRegistry.h"
#include "Platform/TqClock.h"
#include "uisupport/TqUiPointer.h"
#include "uisupport/TqUiTestLoop.h"

using namespace std::chrono_literals;

namespace {

constexpr TqKitEventMask kAll = 0xFFFFFFFF;

// A shown window with one control at (20, 20), 60 × 30, that records every
// mask it delivers. The pointer starts far from the window.
class ControlFixture : public ::testing::Test {
protected:
    // The pointer is moved away before the window shows, so the control starts without a hover.
    // Handlers are registered later, by the tests.
    void SetUp() override {
        QCursor::setPos(5000, 5000);
        window_ = std::make_unique<QWidget>();
        window_->resize(200, 100);
        other_ = new QWidget(window_.get());
        other_->setGeometry(120, 20, 60, 30);
        control_ = new TqKitControl(window_.get());
        control_->setGeometry(20, 20, 60, 30);
        ASSERT_TRUE(tqUiShowWindow(*window_));
        masks_.clear();
    }

    void TearDown() override {
        window_.reset();
        tqUiDrain();
    }

    // `events` selects which deliveries are heard, but the whole mask is stored, with bits that
    // were not asked for included. Set-up done before this call is not recorded.
    void record(TqKitEventMask events = kAll) {
        control_->addBlock([this](TqKitEventMask mask) { masks_.push_back(mask); }, events);
    }

    TqUiPointer pointer() { return TqUiPointer(window_.get()); }

    // The outside point is 30 past the right edge. In the window it is at x 110, between the
    // control, which ends at 80, and other_, which starts at 120, so it lies over neither.
    const QPoint inside_{30, 15};
    const QPoint outside_{90, 15};  // in the control's coordinates
    std::unique_ptr<QWidget> window_;
    QWidget* other_ = nullptr;
    TqKitControl* control_ = nullptr;
    std::vector<TqKitEventMask> masks_;
};

// Turns masks into text so that a failed comparison prints them in hex and in order: {0x40, 0x11}
// becomes "0x40 0x11 ". A 32-bit mask takes at most 12 characters with its terminator, so 16 are
// enough.
std::string hex(const std::vector<TqKitEventMask>& masks) {
    std::string text;
    for (auto mask : masks) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%x ", mask);
        text += buffer;
    }
    return text;
}

// --- pointer sequences ---------------------------------------------------

struct Sequence {
    // Also becomes the test's name once punctuation is dropped, so two rows must not differ in
    // punctuation alone.
    const char* name;
    // Sets the control up, then moves the pointer.
    std::function<void(TqKitControl&)> setUp;
    std::function<void(TqUiPointer&, TqKitControl&, QPoint in, QPoint out)> run;
    std::vector<TqKitEventMask> expected;
    bool highlightedAfter = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Sequence's namespace.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) { *out << sequence.name; }

class PointerSequenceTest : public ControlFixture,
                            public ::testing::WithParamInterface<Sequence> {};

TEST_P(PointerSequenceTest, DeliversTheMasksOfTheSequence) {
    const auto& sequence = GetParam();
    // A row without set-up holds an empty function, which must not be called. Set-up runs before
    // record(), so masks it causes are not part of the expected list.
    if (sequence.setUp) {
        sequence.setUp(*control_);
    }
    record();
    auto mouse = pointer();
    sequence.run(mouse, *control_, inside_, outside_);
    tqUiDrain();
    EXPECT_EQ(hex(masks_), hex(sequence.expected)) << sequence.name;
    EXPECT_EQ(control_->isHighlighted(), sequence.highlightedAfter) << sequence.name;
}

void enterControl(TqUiPointer& mouse, TqKitControl& control, QPoint in) {
    mouse.moveTo(&control, in);
}

// The masks are sums of bits. 0x40 is an entry, 0x80 an exit and 0x11 a left press. 0x9 is a
// release inside and 0x21 one outside. A click adds 0x1000 to the release, and 0x4000 when it was
// the left button, so a plain click ends in 0x1000 + 0x4000 + 0x9 = 0x5009; a repeated click adds
// 0x2000 more, giving 0x7009. A right click during a left press gives 0x8000 + 0x1000 + 0x9 =
// 0x9009.
const Sequence kSequences[] = {
    {"single click inside",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         enterControl(m, c, in);
         m.click(&c, in);
     },
     {0x40, 0x11, 0x5009}},
    {"double click",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         enterControl(m, c, in);
         m.click(&c, in);
         m.click(&c, in);
     },
     {0x40, 0x11, 0x5009, 0x11, 0x7009}},
    {"triple click",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         enterControl(m, c, in);
         m.click(&c, in);
         m.click(&c, in);
         m.click(&c, in);
     },
     {0x40, 0x11, 0x5009, 0x11, 0x7009, 0x11, 0x7009}},
    {"two clicks far apart in time are two single clicks",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         enterControl(m, c, in);
         m.click(&c, in);
         // The pause breaks the run, so the second press counts as a first one and its release is
         // 0x5009, not 0x7009.
         m.pause();
         m.click(&c, in);
     },
     {0x40, 0x11, 0x5009, 0x11, 0x5009}},
    {"one-click mode: the second click of a double click delivers no release",
     [](TqKitControl& c) { c.setNeedsOneClickEvent(true); },
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         enterControl(m, c, in);
         m.click(&c, in);
         // In this mode the second press still delivers 0x11 but its release delivers nothing; the
         // third click then reports 0x7009.
         m.click(&c, in);
         m.click(&c, in);
     },
     {0x40, 0x11, 0x5009, 0x11, 0x11, 0x7009}},
    {"press inside, drag out, release",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint out) {
         enterControl(m, c, in);
         m.press(&c, in);
         m.moveTo(&c, out);
         m.release(&c, out);
     },
     {0x40, 0x11, 0x80, 0x21}},
    {"drag out and back in while held",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint out) {
         enterControl(m, c, in);
         m.press(&c, in);
         m.moveTo(&c, out);
         EXPECT_FALSE(c.isHighlighted());
         m.moveTo(&c, in);
         EXPECT_TRUE(c.isHighlighted());
         m.release(&c, in);
     },
     {0x40, 0x11, 0x80, 0x40, 0x5009}},
    {"a right-button release alone",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         enterControl(m, c, in);
         // A right press delivers nothing, and without a left press its release is a bare 0x9 with
         // no click bits.
         m.click(&c, in, Qt::RightButton);
     },
     {0x40, 0x9}},
    {"a right click while the left button holds a press",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         enterControl(m, c, in);
         m.press(&c, in);
         // The right release finds the left press still open, counts as a click and uses the press
         // up, so the left release that follows is a bare 0x9.
         m.click(&c, in, Qt::RightButton);
         m.release(&c, in);
     },
     {0x40, 0x11, 0x9009, 0x9}},
    {"a disabled control",
     [](TqKitControl& c) { c.setEnabled(false); },
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint out) {
         enterControl(m, c, in);
         m.click(&c, in);
         m.moveTo(&c, out);
     },
     {}},
    {"an entry missed while disabled, then a click without moving",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         c.setEnabled(false);
         enterControl(m, c, in);
         // The pointer does not move again, so the entry that was missed has to be made up: 0x40
         // still comes before the press.
         c.setEnabled(true);
         m.click(&c, in);
     },
     {0x40, 0x11, 0x5009}},
    {"user interaction off",
     [](TqKitControl& c) { c.setUserInteractionEnabled(false); },
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint out) {
         enterControl(m, c, in);
         m.click(&c, in);
         m.moveTo(&c, out);
     },
     {}},
    {"entry and exit without a press",
     nullptr,
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint out) {
         enterControl(m, c, in);
         m.moveTo(&c, out);
     },
     {0x40, 0x80}},
    {"no tracking area: every release is outside",
     [](TqKitControl& c) { c.setNeedsTrackingArea(false); },
     [](TqUiPointer& m, TqKitControl& c, QPoint in, QPoint) {
         enterControl(m, c, in);
         // Without a tracking area the control is not told that the pointer entered, so there is
         // no 0x40 and even a release over it counts as outside.
         m.click(&c, in);
     },
     {0x11, 0x21}},
};

// Each case is named by its description, so a failure names the sequence.
std::string sequenceName(const ::testing::TestParamInfo<Sequence>& info) {
    // GoogleTest accepts letters, digits and underscores in a parameter's name, so other
    // characters are dropped and the letter after them is raised: "single click inside" becomes
    // "SingleClickInside".
    std::string name;
    bool capital = true;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
            capital = true;
            continue;
        }
        name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        capital = false;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Control, PointerSequenceTest, ::testing::ValuesIn(kSequences),
                         sequenceName);

TEST_F(ControlFixture, AfterADragBackInAndReleaseALaterEntryDoesNotHighlight) {
    auto mouse = pointer();
    mouse.moveTo(control_, inside_);
    mouse.press(control_, inside_);
    mouse.moveTo(control_, outside_);
    mouse.moveTo(control_, inside_);
    mouse.release(control_, inside_);
    mouse.moveTo(control_, outside_);
    mouse.moveTo(control_, inside_);
    EXPECT_FALSE(control_->isHighlighted());
    EXPECT_TRUE(control_->isHover());
    EXPECT_EQ(control_->state(), kTqKitStateHover);
}

TEST(TqKitControlRightPressTest, TheParentSeesARightPressAndTheControlItsRelease) {
    // A row that opens its menu on a right press, with a control in it.
    struct Row final : QWidget {
        int rightPresses = 0;
        // The control leaves a right press unhandled, and Qt passes it on to this parent. The
        // release still goes to the control, which reports 0x9.
        void mousePressEvent(QMouseEvent* event) override {
            if (event->button() == Qt::RightButton) {
                ++rightPresses;
            }
            event->accept();
        }
    };
    QCursor::setPos(5000, 5000);
    Row row;
    row.resize(200, 100);
    auto* control = new TqKitControl(&row);
    control->setGeometry(20, 20, 60, 30);
    std::vector<TqKitEventMask> masks;
    control->addBlock([&masks](TqKitEventMask mask) { masks.push_back(mask); }, kAll);
    ASSERT_TRUE(tqUiShowWindow(row));
    TqUiPointer pointer(&row);
    pointer.moveTo(control, {30, 15});
    masks.clear();
    pointer.click(control, {30, 15}, Qt::RightButton);
    EXPECT_EQ(row.rightPresses, 1);
    EXPECT_EQ(hex(masks), hex({0x9}));
    // A left press stays the control's.
    pointer.click(control, {30, 15});
    EXPECT_EQ(row.rightPresses, 1);
    EXPECT_EQ(hex(masks), hex({0x9, 0x11, 0x5009}));
}

TEST_F(ControlFixture, ALeftReleaseAnywhereClearsTheHighlightOfThePressedControl) {
    record();
    auto mouse = pointer();
    mouse.moveTo(control_, inside_);
    mouse.press(control_, inside_);
    // The long press listener swallows the control's own release; only the
    // registry clears the highlight then.
    control_->setLastDownTime(true);
    EXPECT_EQ(TqKitHighlightRegistry::instance().control(), control_);
    EXPECT_EQ(control_->state(), kTqKitStateHighlighted);
    mouse.release(control_, inside_);
    EXPECT_FALSE(control_->isHighlighted());
    EXPECT_EQ(TqKitHighlightRegistry::instance().control(), nullptr);
    EXPECT_EQ(hex(masks_), hex({0x40, 0x11}));

    // A highlight set by program is cleared by a release on another widget.
    mouse.moveTo(other_, QPoint(5, 5));
    control_->setHighlighted(true);
    TqKitHighlightRegistry::instance().setControl(control_);
    mouse.click(other_, QPoint(5, 5));
    EXPECT_FALSE(control_->isHighlighted());
}

TEST_F(ControlFixture, ARebuiltTrackingAreaDeliversTheEntryAgain) {
    record();
    QCursor::setPos(control_->mapToGlobal(inside_));
    tqUiDrain();
    masks_.clear();
    control_->updateTrackingAreas();
    // Each rebuild finds the pointer inside and delivers an entry, although the control is already
    // hovered: two calls give two 0x40.
    control_->updateTrackingAreas();
    EXPECT_EQ(hex(masks_), hex({0x40, 0x40}));
    EXPECT_TRUE(control_->isHover());

    QCursor::setPos(5000, 5000);
    tqUiDrain();
    masks_.clear();
    control_->updateTrackingAreas();
    EXPECT_EQ(hex(masks_), hex({0x80}));
    EXPECT_FALSE(control_->isHover());
}

// --- long press on the virtual clock ----------------------------------------

TEST_F(ControlFixture, ALongPressIsDeliveredOnceAtItsDelayAndSwallowsTheReleaseForItsListener) {
    TqScopedVirtualClock clock;
    record(kAll & ~kTqKitEventLongPress);
    int longPresses = 0;
    control_->addBlock([&](TqKitEventMask) { ++longPresses; }, kTqKitEventLongPress);
    auto mouse = pointer();
    mouse.moveTo(control_, inside_);
    mouse.press(control_, inside_);
    // The delay is 400 ms: nothing at 399, one delivery a millisecond later, and no repeat while
    // the button stays down.
    clock->advance(399ms);
    EXPECT_EQ(longPresses, 0);
    clock->advance(1ms);
    EXPECT_EQ(longPresses, 1);
    clock->advance(2s);
    EXPECT_EQ(longPresses, 1);
    mouse.release(control_, inside_);
    // No 0x5009 follows: the long press has used up this press, so the release must not count as a
    // click as well.
    EXPECT_EQ(hex(masks_), hex({0x40, 0x11}));
    EXPECT_FALSE(control_->isHighlighted());

    // The next press and release behave as usual again.
    mouse.pause();
    mouse.click(control_, inside_);
    clock->advance(1s);
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(hex(masks_), hex({0x40, 0x11, 0x11, 0x5009}));
}

TEST_F(ControlFixture, ALongPressNobodyListensToLeavesTheReleaseAsUsual) {
    TqScopedVirtualClock clock;
    // Leaving the long-press bit out means that no handler asks for it. Then the flag stays false
    // and the release is an ordinary click.
    record(kAll & ~kTqKitEventLongPress);
    auto mouse = pointer();
    mouse.moveTo(control_, inside_);
    mouse.press(control_, inside_);
    clock->advance(500ms);
    EXPECT_FALSE(control_->lastDownTime());
    mouse.release(control_, inside_);
    EXPECT_EQ(hex(masks_), hex({0x40, 0x11, 0x5009}));
}

TEST_F(ControlFixture, ALongPressNeedsThePointerInsideWhenTheDelayEnds) {
    TqScopedVirtualClock clock;
    int longPresses = 0;
    control_->addBlock([&](TqKitEventMask) { ++longPresses; }, kTqKitEventLongPress);
    auto mouse = pointer();
    mouse.moveTo(control_, inside_);

    // Out and back in before the delay: delivered.
    mouse.press(control_, inside_);
    clock->advance(100ms);
    mouse.moveTo(control_, outside_);
    mouse.moveTo(control_, inside_);
    // The delay runs from the press and is not restarted by leaving: 100 + 300 ms reach 400.
    clock->advance(300ms);
    EXPECT_EQ(longPresses, 1);
    mouse.release(control_, inside_);

    // Outside when the delay ends: not delivered.
    mouse.pause();
    mouse.press(control_, inside_);
    mouse.moveTo(control_, outside_);
    clock->advance(1s);
    mouse.release(control_, outside_);
    EXPECT_EQ(longPresses, 1);

    // Released before the delay: not delivered.
    mouse.pause();
    mouse.moveTo(control_, inside_);
    mouse.press(control_, inside_);
    clock->advance(399ms);
    mouse.release(control_, inside_);
    clock->advance(1s);
    EXPECT_EQ(longPresses, 1);
    EXPECT_FALSE(control_->hasPendingLongPress());
}

// --- states and content --------------------------------------------------------

TEST(TqKitControlStateTest, TheStateFollowsTheFlags) {
    struct Case {
        bool enabled, highlighted, inside, selected, hovered;
        std::uint32_t state;
    };
    // Disabled wins and gives 2. Otherwise a highlight with the pointer inside gives 1 and hides
    // the rest. Otherwise selected adds 4 and hovered adds 8, so both make 12. A highlight with
    // the pointer outside counts as 8 even without a hover.
    const Case cases[] = {
        {true, false, false, false, false, 0}, {true, true, true, false, false, 1},
        {true, true, false, false, false, 8},  {false, true, true, true, true, 2},
        {true, false, false, true, false, 4},  {true, false, false, false, true, 8},
        {true, false, false, true, true, 12},  {true, true, true, true, true, 1},
    };
    for (const auto& c : cases) {
        TqKitControl control;
        control.setEnabled(c.enabled);
        control.setHighlighted(c.highlighted);
        control.setMouseInside(c.inside);
        control.setSelected(c.selected);
        control.setHovered(c.hovered);
        EXPECT_EQ(control.state(), c.state)
            << c.enabled << c.highlighted << c.inside << c.selected << c.hovered;
    }
}

// Counts the redraws a state change asks for.
class CountingControl : public TqKitControl {
public:
    int changes = 0;

protected:
    void handleStateChange() override { ++changes; }
};

TEST(TqKitControlStateTest, ContentFallsBackToStateZeroOnly) {
    CountingControl control;
    control.setTitle(QStringLiteral("普通"), kTqKitStateNormal);
    control.setTitleColor(QColor(Qt::red), kTqKitStateSelected);
    control.setTitleColor(QColor(Qt::blue), kTqKitStateNormal);
    // Belongs to state 12 exactly: states 4 and 8 find no font, although each is part of it.
    control.setTitleFont(tq::kitFont(20), kTqKitStateSelected | kTqKitStateHover);

    struct Case {
        bool selected, hovered, enabled;
        std::uint32_t state;
        QColor color;
        bool bigFont;
    };
    // State 12 shows the rule best: it has no colour, and the lookup goes straight to state 0, so
    // the result is blue, not the red given to state 4.
    const Case cases[] = {
        {false, false, true, 0, Qt::blue, false}, {true, false, true, 4, Qt::red, false},
        {false, true, true, 8, Qt::blue, false},  {true, true, true, 12, Qt::blue, true},
        {true, false, false, 2, Qt::blue, false},
    };
    for (const auto& c : cases) {
        control.setSelected(c.selected);
        control.setHovered(c.hovered);
        control.setEnabled(c.enabled);
        ASSERT_EQ(control.state(), c.state);
        EXPECT_EQ(control.currentTitle(), QStringLiteral("普通")) << c.state;
        EXPECT_EQ(control.currentTitleColor(), c.color) << c.state;
        EXPECT_EQ(control.currentTitleFont().has_value(), c.bigFont) << c.state;
    }
    EXPECT_FALSE(control.currentImage().isNull() && control.currentCursor().has_value());
}

TEST(TqKitControlStateTest, OnlyRealChangesAndContentOfTheCurrentStateRedraw) {
    CountingControl control;
    control.setSelected(true);
    control.setSelected(true);
    EXPECT_EQ(control.changes, 1);
    control.setHovered(true);  // state 12
    EXPECT_EQ(control.changes, 2);

    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::green);
    control.setImage(image, kTqKitStateNormal);  // always part of the state
    control.setImage(image, kTqKitStateSelected);
    control.setImage(image, kTqKitStateHover);
    // State 12 is made of 4 and 8, so each of the three pictures could matter and adds one change:
    // 2 + 3 = 5.
    EXPECT_EQ(control.changes, 5);
    control.setImage(image, kTqKitStateHighlighted);  // not part of 12
    control.setImage(image, kTqKitStateSelected);     // the same picture again
    control.setCursor(QCursor(Qt::PointingHandCursor), kTqKitStateNormal);
    EXPECT_EQ(control.changes, 5);
}

TEST(TqKitControlStateTest, TitleAttributesCoverTheWholeTitle) {
    TqKitControl control;
    control.setTitleColor(QColor(Qt::red), kTqKitStateNormal);
    control.setTitle(QStringLiteral("确定"), kTqKitStateNormal);
    auto title = control.attributedTitleForControlState(kTqKitStateNormal);
    ASSERT_TRUE(title.has_value());
    // One run means that the colour and paragraph style reach from the first character to the
    // last. Centring and tail truncation come by default; the test sets neither.
    ASSERT_EQ(title->runs().size(), 1u);
    EXPECT_EQ(title->runs()[0].attributes.color, QColor(Qt::red));
    ASSERT_TRUE(title->runs()[0].attributes.paragraph.has_value());
    EXPECT_EQ(title->runs()[0].attributes.paragraph->alignment, TqTextAlignment::Center);
    EXPECT_EQ(title->runs()[0].attributes.paragraph->lineBreakMode,
              TqLineBreakMode::TruncatingTail);

    control.setTitleColor(std::nullopt, kTqKitStateNormal);
    control.setTitleFont(tq::kitFont(14), kTqKitStateNormal);
    title = control.attributedTitleForControlState(kTqKitStateNormal);
    EXPECT_FALSE(title->runs()[0].attributes.color.has_value());
    EXPECT_EQ(title->runs()[0].attributes.font, tq::kitFont(14));
    EXPECT_EQ(control.accessibleName(), QStringLiteral("确定"));
}

// --- delivery ------------------------------------------------------------------

class Receiver : public QObject {
public:
    std::vector<std::string>* log = nullptr;
    void clicked(TqKitControl*) { log->push_back("target"); }
};

TEST(TqKitControlDeliveryTest, ActionsRunInRegistrationOrderAndSkipAGoneTarget) {
    TqKitControl control;
    std::vector<std::string> log;
    auto* kept = new Receiver;
    kept->log = &log;
    auto* gone = new Receiver;
    gone->log = &log;
    control.addBlock([&](TqKitEventMask mask) { log.push_back("a" + std::to_string(mask)); },
                     kTqKitEventClick);
    control.addTarget(gone, &Receiver::clicked, kTqKitEventClick);
    control.addBlock([&](TqKitEventMask) { log.push_back("b"); }, kTqKitEventEntered);
    control.addTarget(kept, &Receiver::clicked, kTqKitEventLeftClick);
    control.addBlock([&](TqKitEventMask) { log.push_back("c"); }, kTqKitEventClick);
    delete gone;

    control.sendActionsForControlEvents(kTqKitEventClick | kTqKitEventLeftClick);
    // "a" gets the whole mask, 4096 + 16384 = 20480, not just the click bit it asked for. "b"
    // listens for entries and stays silent.
    EXPECT_EQ(log, (std::vector<std::string>{"a20480", "target", "c"}));

    log.clear();
    control.setEnabled(false);
    control.performClick();
    control.sendActionsForControlEvents(kTqKitEventClick);
    EXPECT_TRUE(log.empty());
    control.setEnabled(true);
    control.performClick();
    // performClick() sends the click bit alone, so the left-click target is not called.
    EXPECT_EQ(log, (std::vector<std::string>{"a4096", "c"}));

    control.removeAllTargets();
    log.clear();
    control.performClick();
    EXPECT_TRUE(log.empty());
    delete kept;
}

TEST(TqKitControlDeliveryTest, AThrowingHandlerEndsThatDeliveryOnly) {
    TqKitControl control;
    std::vector<int> ran;
    control.addBlock([&](TqKitEventMask) { ran.push_back(1); }, kAll);
    control.addBlock(
        [&](TqKitEventMask mask) {
            ran.push_back(2);
            if (mask == kTqKitEventClick) {
                throw std::runtime_error("handler failed");
            }
        },
        kAll);
    control.addBlock([&](TqKitEventMask) { ran.push_back(3); }, kAll);
    EXPECT_NO_THROW(control.performClick());
    // The exception does not leave performClick(), but it ends the delivery, so handler 3 is not
    // reached. The next event runs the three again.
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    ran.clear();
    control.sendActionsForControlEvents(kTqKitEventEntered);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(ControlFixture, AHandlerMayDestroyTheControl) {
    // Registered first, so on the press it runs before the counting handler, which then must not
    // be called, as the control that held it is gone.
    control_->addBlock([this](TqKitEventMask) { delete control_; }, kTqKitEventDown);
    int later = 0;
    control_->addBlock([&](TqKitEventMask) { ++later; }, kAll);
    auto mouse = pointer();
    mouse.moveTo(control_, inside_);
    mouse.press(control_, {30, 15});
    mouse.release(window_.get(), {50, 35});
    tqUiDrain();
    EXPECT_EQ(later, 1);  // the entry; the press's delivery stopped with the control
    EXPECT_EQ(TqKitHighlightRegistry::instance().control(), nullptr);
}

TEST(TqKitControlDeliveryTest, TurningInteractionOffDeliversAnExitAndAReleaseFirst) {
    TqKitControl control;
    std::vector<TqKitEventMask> masks;
    control.addBlock([&](TqKitEventMask mask) { masks.push_back(mask); }, kAll);
    control.setMouseInside(true);
    control.setMouseDown(true);
    control.setHovered(true);
    control.setUserInteractionEnabled(false);
    // The exit goes first and the pointer no longer counts as inside, so the release that follows
    // is one outside, 0x21, and no click is delivered.
    EXPECT_EQ(hex(masks), hex({0x80, 0x21}));
    EXPECT_FALSE(control.mouseDown());
    EXPECT_FALSE(control.mouseInside());
    EXPECT_FALSE(control.isHover());
    EXPECT_FALSE(control.shouldHandleEvents());
}

TEST(TqKitControlDeliveryTest, RegisteringOffTheMainThreadIsAProgrammingError) {
    // This style starts the test program afresh for the death test rather than only forking, which
    // matters when threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TqKitControl control;
    // In a debug build the statement must die with a message containing "main thread"; with NDEBUG
    // it simply runs and nothing has to die.
    EXPECT_DEBUG_DEATH(
        {
            std::thread worker([&] { control.addBlock([](TqKitEventMask) {}, kAll); });
            worker.join();
        },
        "main thread");
    // A release build logs the call and ignores it.
    EXPECT_TRUE(control.actions().empty());
}

TEST(TqKitClickCounterTest, CountsPressesOfOneButtonWithinTheIntervalAndDistance) {
    TqKitClickCounter counter;
    EXPECT_EQ(counter.press(Qt::LeftButton, {10, 10}, 1000, 400, 5), 1);
    EXPECT_EQ(counter.press(Qt::LeftButton, {12, 10}, 1300, 400, 5), 2);
    // Interval and distance are measured from the previous press, not the first: 1600 is 600 after
    // the start of the run but 300 after press two, and the pointer moved 3, within 5.
    EXPECT_EQ(counter.press(Qt::LeftButton, {12, 13}, 1600, 400, 5), 3);
    EXPECT_EQ(counter.press(Qt::LeftButton, {12, 13}, 2100, 400, 5), 1);  // too late
    EXPECT_EQ(counter.press(Qt::LeftButton, {30, 13}, 2200, 400, 5), 1);  // too far
    EXPECT_EQ(counter.press(Qt::RightButton, {30, 13}, 2300, 400, 5), 1);
    // The left press at 2200 was near and recent enough, but the right press between them ended
    // the run.
    EXPECT_EQ(counter.press(Qt::LeftButton, {30, 13}, 2400, 400, 5), 1);  // another button between
}

}  // namespace
