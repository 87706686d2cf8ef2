#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class TqKitControl;

// The one control of the process that was pressed last. It lives as long as
// the application's windows (an application object, TqApplicationObjects.h)
// and watches every event of the application: any
// release of the left button, anywhere, un-highlights that control and
// empties the registry, before the release reaches its target.
class TqKitHighlightRegistry final : public QObject {
    Q_OBJECT

public:
    static TqKitHighlightRegistry& instance();

    TqKitControl* control() const { return control_; }
    void setControl(TqKitControl* control) { control_ = control; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TqKitHighlightRegistry(QObject* application);

    QPointer<TqKitControl> control_;
};
