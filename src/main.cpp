// zarvin: the FLIC player.
#include <QApplication>
#include <string>
#include <vector>

#include "windows/display_form_host.h"
#include "windows/player_app.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    zarvin::PlayerApp player;
    // The arguments as left after Qt has taken its own options out of them.
    zarvin::InstallCommandLineRunner(*player.DisplayForm,
                                     std::vector<std::string>(argv + 1, argv + argc));
    player.Start();
    QApplication::exec();
    return 0;
}
