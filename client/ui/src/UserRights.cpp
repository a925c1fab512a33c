/*
 * Decides whether a user may make a change, returning 1 if so; otherwise it shows a message box
 * and returns 0, so callers need no message of their own.
 */
#include "UserRights.h"

#include "CClientContext.h"
#include "CmsUsers.h"
#include "WindowHelpers.h"

namespace clientui {

namespace {

int Refuse(QWidget *parent)
{
    ShowPromptBox(parent, L"900143", L"Insufficient User Permissions.", nullptr, nullptr, BOX_OK);
    return 0;
}

} // namespace

int CheckCmsUserRight(QWidget *parent)
{
    clientcore::CClientContext *context = clientcore::CClientContext::Get();
    // Without a client context the user is judged as restricted.
    int authority = context ? context->nCmsUserAuthority.load() : CMS_AUTHORITY_RESTRICTED;
    return clientcore::CmsUserMayChange(authority) ? 1 : Refuse(parent);
}

int CheckUserRight(int authority, QWidget *parent)
{
    return clientcore::ServerAccountMayChange(authority) ? 1 : Refuse(parent);
}

} // namespace clientui
