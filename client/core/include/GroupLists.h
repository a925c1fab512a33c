// The servers' group lists: a group row names its servers in MNvrIdList,
// decimal ids joined by ";" (3;7;12). Every walk over all servers takes the
// lists of all groups of all users, ids in list order.
#ifndef GROUPLISTS_H
#define GROUPLISTS_H

#include <string>
#include <vector>

#include "DBReadStatus.h"

namespace clientcore {

class CMySQLConfig;

// 1 when id is one of the list's numbers (compared as integers), else 0.
int IsIDInIDList(const char *list, int id);
// A re-entrant tokeniser: text to start, NULL to go on.
char *StrTokR(char *text, const char *delimiters, char **context);
// The list's numbers in order; tokens that are no number above 0 are left out.
std::vector<int> ParseIdList(const char *list);
std::string JoinIdList(const std::vector<int> &ids);

// Every server id of every group, in group order and list order, each once.
// An empty result with the status Failed means the groups could not be read.
std::vector<int> AllGroupServerIds(CMySQLConfig &db, DBReadStatus *status);

// Mode 0: every group keeps only the ids that have a qmnvr row (a failed read
// keeps the id); mode 1: the group groupId loses serverId. A list is written
// back by its group's id, only when it changed and only when it fits its
// column. 0, or -1 when a group could not be read or written.
enum { CLEAN_GROUPS_ALL = 0, CLEAN_GROUP_SERVER = 1 };
int CleanGroupNvrIdList(CMySQLConfig &db, int mode, int groupId, int serverId);

} // namespace clientcore

#endif
