// The two checks before anything is changed: the logged-in client user must
// be an administrator, and the client's account on a server an administrator
// or an operator. A refusal shows "Insufficient User Permissions." (900143).
#ifndef CLIENTUI_USERRIGHTS_H
#define CLIENTUI_USERRIGHTS_H

class QWidget;

namespace clientui {

// 1 allowed, 0 refused (after the message).
int CheckCmsUserRight(QWidget *parent = nullptr);
// authority: MAuthority of the server's user row named by the server's MNvrUser.
int CheckUserRight(int authority, QWidget *parent = nullptr);

} // namespace clientui

#endif
