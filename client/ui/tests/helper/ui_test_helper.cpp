// A fresh client process for the tests that must see the program end: it
// opens one window on the database named by the environment and answers its
// boxes as told, then returns the event loop's code.
//   ui_test_helper reboot   the local settings, "Connect IPC stream directly"
//                           clicked and the reboot question answered Yes
#include <stdlib.h>
#include <string.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include "AppPaths.h"
#include "CClientContext.h"
#include "DriveMap.h"
#include "CLocalCfgDlg.h"
#include "UiCommon.h"
#include "WindowHelpers.h"

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (argc != 2 || strcmp(argv[1], "reboot") != 0)
        return 2;
    std::string folder = getenv("ORV_PROGRAM_DIR");
    clientcore::CClientContext context(folder + "/Logs");
    // Drive C: is the folder C of the program's folder.
    MakeFolderPath(folder + "/C", 0700);
    DriveMapLoad(folder);
    if (!context.DB().Open("127.0.0.1", "orvclient", getenv("HELPER_DB_PORT"), "root", getenv("HELPER_DB_PASSWORD")))
        return 3;
    SetBoxAnswerer([](const std::string &id, const QString &) { return id == "900161" ? BOX_ANSWER_YES : 0; });
    clientui::CLocalCfgDlg dialog;
    QTimer::singleShot(100, &dialog, [&dialog] {
        if (QAbstractButton *box = clientui::FindCtrl<QAbstractButton>(&dialog, clientui::IDC_LOCAL_DIRECT))
            box->click();
    });
    dialog.show();
    int code = app.exec();
    SetBoxAnswerer(nullptr);
    return code;
}
