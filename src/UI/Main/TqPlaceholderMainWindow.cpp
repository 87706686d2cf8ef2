#include "UI/Main/TqPlaceholderMainWindow.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "Controls/TqKit.h"
#include "UI/NSUIControl/TqUIUtils.h"

TqPlaceholderMainWindow::TqPlaceholderMainWindow() {
    auto* window = new QWidget;
    window->setWindowTitle(TqUIUtils::appDisplayName());
    window->resize(960, 640);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);
    auto* layout = new QVBoxLayout(window);
    auto* name = new QLabel(TqUIUtils::appDisplayName(), window);
    name->setFont(tq::kitFont(24, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(tq::uiText("主窗口即将完成"), window);
    note->setFont(tq::kitFont(14));
    note->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(name);
    layout->addWidget(note);
    layout->addStretch();
    window_ = window;
}

TqPlaceholderMainWindow::~TqPlaceholderMainWindow() { delete window_.data(); }

QWidget* TqPlaceholderMainWindow::window() { return window_; }
