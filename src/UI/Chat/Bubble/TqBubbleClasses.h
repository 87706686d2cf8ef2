#pragma once

#include <array>
#include <functional>
#include <memory>

class LocalOrganization;
class TqBubbleDelegate;
class TqBubbleView;
class TqUserMsgUIModel;

// The bubble classes a message row can be drawn by.
enum class TqBubbleClass {
    kNone,  // the row has no bubble (content type 8)
    kText,
    kPicture,
    kDocument,
    kAudio,
    kCard,
    kMsgRecord,
    kLinkText,
    kRichMedia,
    kMail,
    kUnsupported,
    kGroupSystem,
};

namespace tq {

// "TqTextBubble", "TqPictureBubble" …; "" for kNone.
const char* bubbleClassName(TqBubbleClass bubbleClass);
// The classes that keep a drawn bubble in list tables (history, favourites,
// chat records): document, voice, article, mail and chat record.
bool isListBubbleClass(TqBubbleClass bubbleClass);

}  // namespace tq

// What each bubble class contributes to the bubble base: its size function
// and its build function. A size function adds the height of the row's
// content to `height` and raises `width` to at least the content's width
// (never lowering it); it may fill the row's caches (the laid-out text, the
// measured size). A build function makes a new, empty bubble of the class.
//
// A class without an entry of its own has the base's: a size function that
// adds nothing and a plain TqBubbleView. Each bubble class puts its entry
// into standard() when it is built; tests inject size functions into a
// table of their own.
class TqBubbleClasses {
public:
    using SizeFunction = std::function<void(TqUserMsgUIModel& data, TqBubbleDelegate* delegate,
                                            double maxWidth, double& width, double& height,
                                            const std::shared_ptr<LocalOrganization>& org)>;
    using BuildFunction = std::function<TqBubbleView*()>;

    TqBubbleClasses();

    void setSizeFunction(TqBubbleClass bubbleClass, SizeFunction size);
    void setBuildFunction(TqBubbleClass bubbleClass, BuildFunction build);

    void calcMsgCellHeight(TqBubbleClass bubbleClass, TqUserMsgUIModel& data,
                           TqBubbleDelegate* delegate, double maxWidth, double& width,
                           double& height, const std::shared_ptr<LocalOrganization>& org) const;
    // A new bubble of the class; null for kNone.
    TqBubbleView* makeBubble(TqBubbleClass bubbleClass) const;

    // The application's classes.
    static const TqBubbleClasses& standard();

private:
    static constexpr std::size_t kCount = static_cast<std::size_t>(TqBubbleClass::kGroupSystem) + 1;
    std::array<SizeFunction, kCount> sizes_;
    std::array<BuildFunction, kCount> builds_;
};
