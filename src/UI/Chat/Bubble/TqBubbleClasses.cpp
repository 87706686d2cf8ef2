/*
 * Maps a bubble class to two functions, one that measures a row's content and one that creates its
 * widget. A caller measures through calcMsgCellHeight and creates through makeBubble; both look
 * the class up by its enum value and fall back to the base behaviour when the entry is empty. The
 * shared table is filled once by four register functions, one for each family of bubbles, and is
 * const from then on.
 */
#include "UI/Chat/Bubble/TqBubbleClasses.h"

#include "UI/Chat/Bubble/TqBubbleView.h"
#include "UI/Chat/Bubble/TqPictureBubble.h"
#include "UI/Chat/Bubble/TqRecordBubbles.h"
#include "UI/Chat/Bubble/TqRichMediaBubble.h"
#include "UI/Chat/Bubble/TqTextBubble.h"

namespace {

// The enumerators count up from 0, so the value itself is the array index. kCount is taken from
// kGroupSystem, so a class added after it would index past both arrays unless kCount follows.
std::size_t classIndex(TqBubbleClass bubbleClass) { return static_cast<std::size_t>(bubbleClass); }

}  // namespace

const char* tq::bubbleClassName(TqBubbleClass bubbleClass) {
    switch (bubbleClass) {
        case TqBubbleClass::kNone:
            return "";
        case TqBubbleClass::kText:
            return "TqTextBubble";
        case TqBubbleClass::kPicture:
            return "TqPictureBubble";
        case TqBubbleClass::kDocument:
            return "TqDocumentBubble";
        case TqBubbleClass::kAudio:
            return "TqAudioBubble";
        case TqBubbleClass::kCard:
            return "TqCardBubble";
        case TqBubbleClass::kMsgRecord:
            return "TqMsgRecordBubble";
        case TqBubbleClass::kLinkText:
            return "TqLinkTextBubble";
        case TqBubbleClass::kRichMedia:
            return "TqRichMediaBubble";
        case TqBubbleClass::kMail:
            return "TqMailBubble";
        case TqBubbleClass::kUnsupported:
            return "TqUnsupportedBubble";
        case TqBubbleClass::kGroupSystem:
            return "TqGroupSystemBubble";
    }
    return "";
}

// A class not named here counts as having no drawn bubble in list tables, so a new one has to be
// added by hand if it keeps its bubble there.
bool tq::isListBubbleClass(TqBubbleClass bubbleClass) {
    switch (bubbleClass) {
        case TqBubbleClass::kDocument:
        case TqBubbleClass::kAudio:
        case TqBubbleClass::kRichMedia:
        case TqBubbleClass::kMail:
        case TqBubbleClass::kMsgRecord:
            return true;
        default:
            return false;
    }
}

TqBubbleClasses::TqBubbleClasses() = default;

// A second call for the same class replaces the first, and an empty function brings back the base
// behaviour.
void TqBubbleClasses::setSizeFunction(TqBubbleClass bubbleClass, SizeFunction size) {
    sizes_[classIndex(bubbleClass)] = std::move(size);
}

void TqBubbleClasses::setBuildFunction(TqBubbleClass bubbleClass, BuildFunction build) {
    builds_[classIndex(bubbleClass)] = std::move(build);
}

void TqBubbleClasses::calcMsgCellHeight(TqBubbleClass bubbleClass, TqUserMsgUIModel& data,
                                        TqBubbleDelegate* delegate, double maxWidth, double& width,
                                        double& height,
                                        const std::shared_ptr<LocalOrganization>& org) const {
    // The base measures nothing: a class without its own function adds
    // width 0 and height 0.
    if (const auto& size = sizes_[classIndex(bubbleClass)]) {
        size(data, delegate, maxWidth, width, height, org);
    }
}

TqBubbleView* TqBubbleClasses::makeBubble(TqBubbleClass bubbleClass) const {
    // Tested before the table, so a build function set for kNone has no effect.
    if (bubbleClass == TqBubbleClass::kNone) {
        return nullptr;
    }
    if (const auto& build = builds_[classIndex(bubbleClass)]) {
        return build();
    }
    return new TqBubbleView;
}

const TqBubbleClasses& TqBubbleClasses::standard() {
    // Built on the first call; the language makes that initialisation thread-safe. The register
    // functions get the table as an argument and must not call standard() themselves, because
    // re-entering a static's initialisation is undefined.
    static const TqBubbleClasses classes = [] {
        TqBubbleClasses made;
        tq::registerTextBubbles(made);
        tq::registerFileBubbles(made);
        tq::registerRecordBubbles(made);
        tq::registerArticleBubbles(made);
        return made;
    }();
    return classes;
}
