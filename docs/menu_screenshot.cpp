// Takes docs/window_menu.png: the window after loading examples/two_processes.txt and a press of
// the fit button, with the plot's context menu open. Built by docs/menu_screenshot.sh.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <cstdio>

#include "app/form1.h"
#include "app/window_actions.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velmora_menu_screenshot EXAMPLE.txt OUT.png\n");
        return 1;
    }
    QApplication app(argc, argv);
    velmora::Form1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form) || !form.openFile(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "velmora_menu_screenshot: cannot load %s\n", argv[1]);
        return 1;
    }
    form.command(1)->click();

    QMenu& menu = *form.windowActions()->plotMenu();
    const QPoint click(330, 60);  // near the plot's top left, so the whole menu lies on the window
    menu.popup(form.mapToGlobal(click));
    QTest::qWait(100);
    menu.setActiveAction(form.windowActions()->phasePlotAction());
    QApplication::processEvents();

    QImage shot = form.grab().toImage();
    QPainter painter(&shot);
    painter.drawPixmap(form.mapFromGlobal(menu.pos()), menu.grab());
    painter.end();
    if (!shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "velmora_menu_screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
