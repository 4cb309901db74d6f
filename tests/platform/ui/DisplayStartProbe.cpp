// A program's start on the X display as the program makes it: the check,
// then Qt's own connection, then the check's connection closed. Between the
// check and Qt's connection it waits until the file named by its argument
// exists, so that a test can take the display away there. It prints what it
// reached.
#include "platform/ui/DisplayConnection.h"
#include "platform/ui/DisplayLoss.h"

#include <QtGui/QGuiApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string go = argv[1];
    platform::ui::DisplayConnection display(
        [](const std::string& name) { std::printf("cannot open the display \"%s\"\n", name.c_str()); },
        std::chrono::seconds(5));
    if (!display.reachable())
        return 1;
    std::printf("checked\n");
    std::fflush(stdout);
    while (::access(go.c_str(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QGuiApplication application(argc, argv);
    platform::ui::endProcessOnDisplayLoss();
    display.close();
    std::printf("connected\n");
    return 0;
}
