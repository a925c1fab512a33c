/*
 * Decides which cameras an account may see and fills a new channel row from a camera's record. The
 * row is only returned, not stored.
 */
#include "ChannelRows.h"

#include <stdio.h>
#include <string.h>

#include "CMySQLConfig.h"
#include "GroupLists.h"

namespace clientcore {

bool IsViewer(const UserInfo &account)
{
    return account.MAuthority > 1;
}

bool IsCameraPermitted(const UserInfo &account, const IpcDevInfo &camera)
{
    return camera.MEnable == 1 && (!IsViewer(account) || IsIDInIDList(account.MIPCIDList, camera.MIPCID));
}

NvrChannelRow NewChannelRow(CMySQLConfig &db, const IpcDevInfo &camera, int serverId)
{
    DBReadStatus as = DBReadStatus::Failed;
    int active = db.DBGetActiveNvrChannelCount(&as);
    NvrChannelRow channel;
    memset(&channel, 0, sizeof channel);
    channel.MNvrIpcID = camera.MIPCID;
    snprintf(channel.MNvrIpcIp, sizeof channel.MNvrIpcIp, "%s", camera.MIPCIP);
    snprintf(channel.MNvrIpcName, sizeof channel.MNvrIpcName, "%s", camera.MIPCName);
    channel.MNvrID = serverId;
    // With a limit of 64, a count of 63 still gives 1 and 64 gives 0. The count comes from the
    // database, so store each row before making the next.
    channel.MStatus = (as != DBReadStatus::Failed && active < MAX_ACTIVE_CHANNELS) ? 1 : 0;
    return channel;
}

} // namespace clientcore
