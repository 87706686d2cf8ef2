#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>

// What one screen's controller does with the pointer, the keys and the
// tool bar's clicks, as plain rules: the capture's shared state, this
// screen's capture rectangle, and the steps each event asks of the canvas
// and the capture (TqCaptureEffect bits, which the controller carries out
// in their order). Points and rectangles are screen coordinates (y up).

// The capture's values that every screen shares (the manager holds them).
struct TqCaptureShared {
    std::int64_t captureState = 1;
    std::int32_t drawType = 0;
};

// The steps an event asks for, carried out in this order.
enum TqCaptureEffect : std::uint32_t {
    kTqCaptureEndTextEditing = 1u << 0,
    kTqCaptureSetupTool = 1u << 1,  // a new hidden tool bar with its click block
    kTqCaptureHideToolkit = 1u << 2,
    kTqCaptureSetupDrawPath = 1u << 3,
    kTqCaptureCreateImageLayer = 1u << 4,
    kTqCaptureUndo = 1u << 5,
    kTqCaptureRedo = 1u << 6,
    kTqCaptureStrokeStart = 1u << 7,
    kTqCaptureStrokeMove = 1u << 8,
    kTqCaptureStrokeEnd = 1u << 9,
    kTqCaptureShowTip = 1u << 10,
    kTqCaptureRedraw = 1u << 11,  // the canvas follows the capture rectangle
    kTqCaptureShowToolkit = 1u << 12,
    kTqCaptureDisplay = 1u << 13,
    // Each ends the capture.
    kTqCaptureFinishDone = 1u << 14,
    kTqCaptureFinishSave = 1u << 15,
    kTqCaptureFinishCancel = 1u << 16,
};
using TqCaptureEffects = std::uint32_t;

// The keys the panel hands on.
enum class TqCaptureKey { Escape, Return, KeypadEnter, Undo, Redo };

class TqCaptureSelection {
public:
    TqCaptureSelection(TqCaptureShared& shared, const QRectF& frame)
        : shared_(shared), frame_(frame), captureWindowRect_(frame) {}

    // The panel's screen frame.
    const QRectF& frame() const { return frame_; }
    // The lit window or screen in the start state, else the selection.
    const QRectF& captureWindowRect() const { return captureWindowRect_; }
    void setCaptureWindowRect(const QRectF& rect) { captureWindowRect_ = rect; }
    const QRectF& dragWindowRect() const { return dragWindowRect_; }
    QPointF startPoint() const { return startPoint_; }
    QPointF endPoint() const { return endPoint_; }
    std::int32_t dragDirection() const { return dragDirection_; }
    bool rectDrawing() const { return rectDrawing_; }

    TqCaptureEffects mouseDown(QPointF point, int clickCount);
    TqCaptureEffects mouseDragged(QPointF point);
    TqCaptureEffects mouseUp();
    TqCaptureEffects keyDown(TqCaptureKey key);
    TqCaptureEffects toolClick(std::int32_t tool);

private:
    TqCaptureShared& shared_;
    QRectF frame_;
    QRectF captureWindowRect_;
    QRectF dragWindowRect_;
    QPointF startPoint_;
    QPointF endPoint_;
    std::int32_t dragDirection_ = -1;
    bool rectDrawing_ = false;
};
