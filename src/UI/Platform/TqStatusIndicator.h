#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

#include "UI/Platform/TqDesktopJournal.h"

// The application's item in the desktop's status area (the tray): a
// picture, an optional text beside it (the unread total) and a click that
// brings the application forward. It exists between create() and remove().
class TqStatusIndicator {
public:
    virtual ~TqStatusIndicator() = default;

    virtual void create(const QImage& image) = 0;
    virtual void remove() = 0;
    virtual bool exists() const = 0;
    virtual void setImage(const QImage& image) = 0;
    // An empty text shows the picture alone.
    virtual void setTitle(const QString& title) = 0;
    // Called on the main thread whenever the user activates the item.
    virtual void setActivated(std::function<void()> activated) = 0;
};

// No status area: remembers whether it exists and nothing else.
class TqNullStatusIndicator : public TqStatusIndicator {
public:
    void create(const QImage&) override { exists_ = true; }
    void remove() override { exists_ = false; }
    bool exists() const override { return exists_; }
    void setImage(const QImage&) override {}
    void setTitle(const QString&) override {}
    void setActivated(std::function<void()>) override {}

private:
    bool exists_ = false;
};

// Records every call; activate() plays the user's click.
class TqRecordingStatusIndicator final : public TqStatusIndicator {
public:
    explicit TqRecordingStatusIndicator(TqDesktopJournal journal) : journal_(std::move(journal)) {}

    void create(const QImage& image) override {
        exists_ = true;
        image_ = image;
        tq::record(journal_, "status.create");
    }
    void remove() override {
        exists_ = false;
        tq::record(journal_, "status.remove");
    }
    bool exists() const override { return exists_; }
    void setImage(const QImage& image) override { image_ = image; }
    void setTitle(const QString& title) override {
        title_ = title;
        tq::record(journal_, "status.title:" + title.toStdString());
    }
    void setActivated(std::function<void()> activated) override {
        activated_ = std::move(activated);
    }

    void activate() {
        if (activated_) {
            activated_();
        }
    }
    const QString& title() const { return title_; }
    const QImage& image() const { return image_; }

private:
    TqDesktopJournal journal_;
    bool exists_ = false;
    QString title_;
    QImage image_;
    std::function<void()> activated_;
};
