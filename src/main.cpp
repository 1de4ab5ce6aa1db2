// zarvin: the FLIC player.
#include <QApplication>

#include "windows/player_app.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    zarvin::PlayerApp player;
    player.Start();
    QApplication::exec();
    return 0;
}
