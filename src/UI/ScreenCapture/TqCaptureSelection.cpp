/*
 * Turns each pointer event, key and tool click into effect bits and moves the shared capture state
 * along: start, pressed, dragging, selected, then editing once a drawing tool or undo is clicked.
 * The state is reached through a reference, so a change made on one screen steers the handlers of
 * the others. A press records the point and rectangle that the following drags work from, and the
 * release settles the state. In editing the same events become strokes and leave the rectangle
 * alone.
 */
#include "UI/ScreenCapture/TqCaptureSelection.h"

#include "UI/ScreenCapture/TqCaptureTypes.h"
#include "UI/ScreenCapture/TqCaptureUtil.h"

TqCaptureEffects TqCaptureSelection::mouseDown(QPointF point, int clickCount) {
    std::int64_t& state = shared_.captureState;
    // In the start state a double click counts as an ordinary first press, as nothing is selected
    // yet.
    if (clickCount == 2 && state != kTqCaptureStart) {
        // Done at once; the press is not handled further (the capture is over).
        return kTqCaptureFinishDone;
    }
    TqCaptureEffects effects = 0;
    if (state == kTqCaptureStart) {
        state = kTqCapturePressed;
        startPoint_ = point;
        effects |= kTqCaptureSetupTool;
    } else if (state == kTqCaptureSelected) {
        startPoint_ = point;
        // The direction is read from the uniform rectangle, and dragWindowRect_ starts equal to
        // it, so the first dragStep continues from the selection as it stands.
        captureWindowRect_ = TqCaptureUtil::uniformRect(captureWindowRect_);
        dragWindowRect_ = captureWindowRect_;
        dragDirection_ = tq::capture::dragDirectionFromPoint(point, captureWindowRect_);
    }
    // Tested after the changes above: a first press is already in the pressed state here, so it
    // takes the else branch and asks for both SetupTool and HideToolkit.
    if (state == kTqCaptureEditing) {
        if (TqCaptureUtil::isPoint(point, captureWindowRect_)) {
            rectDrawing_ = true;
            effects |= kTqCaptureStrokeStart;
        }
    } else {
        effects |= kTqCaptureHideToolkit;
    }
    return effects;
}

TqCaptureEffects TqCaptureSelection::mouseDragged(QPointF point) {
    std::int64_t& state = shared_.captureState;
    if (state == kTqCapturePressed || state == kTqCaptureDragging) {
        state = kTqCaptureDragging;
        endPoint_ = point;
        captureWindowRect_ = tq::capture::newSelection(startPoint_, endPoint_, frame_);
        return kTqCaptureRedraw;
    }
    if (state == kTqCaptureEditing) {
        return rectDrawing_ ? TqCaptureEffects{kTqCaptureStrokeMove} : TqCaptureEffects{0};
    }
    if (state == kTqCaptureSelected && dragDirection_ != kTqCaptureDragNone) {
        const auto step =
            tq::capture::dragStep(dragDirection_, dragWindowRect_, startPoint_, point, frame_);
        dragWindowRect_ = step.dragWindowRect;
        captureWindowRect_ = step.captureWindowRect;
        endPoint_ = step.endPoint;
        // The next dragStep starts where this one ended and so sees only the new movement.
        startPoint_ = endPoint_;
        return kTqCaptureShowTip | kTqCaptureRedraw;
    }
    return 0;
}

// A release without a drag also ends in the selected state with captureWindowRect_ untouched, so a
// plain click selects the lit window or screen.
TqCaptureEffects TqCaptureSelection::mouseUp() {
    std::int64_t& state = shared_.captureState;
    TqCaptureEffects effects = 0;
    if (state == kTqCapturePressed || state == kTqCaptureDragging) {
        state = kTqCaptureSelected;
        effects |= kTqCaptureDisplay;
    }
    if (state != kTqCaptureEditing) {
        effects |= kTqCaptureShowToolkit | kTqCaptureDisplay;
    } else if (rectDrawing_) {
        rectDrawing_ = false;
        effects |= kTqCaptureStrokeEnd;
    }
    return effects;
}

TqCaptureEffects TqCaptureSelection::keyDown(TqCaptureKey key) {
    switch (key) {
        case TqCaptureKey::Return:
        case TqCaptureKey::KeypadEnter:
            return kTqCaptureFinishDone;
        case TqCaptureKey::Escape:
            return kTqCaptureFinishCancel;
        case TqCaptureKey::Undo:
        case TqCaptureKey::Redo:
            if (shared_.captureState != kTqCaptureEditing) {
                return 0;
            }
            return key == TqCaptureKey::Redo ? kTqCaptureRedo : kTqCaptureUndo;
    }
    return 0;
}

TqCaptureEffects TqCaptureSelection::toolClick(std::int32_t tool) {
    // Undo returns before kTqCaptureEndTextEditing is added, unlike the other tools, and it puts
    // the state in editing even from selected.
    if (tool == kTqCaptureToolUndo) {
        shared_.captureState = kTqCaptureEditing;
        return kTqCaptureUndo | kTqCaptureDisplay;
    }
    TqCaptureEffects effects = kTqCaptureEndTextEditing;
    switch (tool) {
        case kTqCaptureToolRectangle:
        case kTqCaptureToolEllipse:
        case kTqCaptureToolArrow:
        case kTqCaptureToolText:
        case kTqCaptureToolMosaic:
            shared_.drawType = tool;
            shared_.captureState = kTqCaptureEditing;
            effects |= kTqCaptureSetupDrawPath | kTqCaptureDisplay;
            if (tool == kTqCaptureToolMosaic) {
                effects |= kTqCaptureCreateImageLayer;
            }
            return effects;
        case kTqCaptureToolSave:
            return effects | kTqCaptureFinishSave;
        case kTqCaptureToolCancel:
            return effects | kTqCaptureFinishCancel;
        case kTqCaptureToolDone:
            return effects | kTqCaptureFinishDone;
        default:
            return effects;
    }
}
