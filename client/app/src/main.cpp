// deskview: the client program.
//   deskview                 the login dialog, then the main window
//   deskview -NAME -FILE     the watchdog's automatic login: FILE is a 0600
//                            hand-over file holding the password
//   deskview /shutdown       makes sure the database runs and ends
#include "CQmCMSApp.h"

int main(int argc, char **argv)
{
    return deskview::CQmCMSApp().Run(argc, argv);
}
