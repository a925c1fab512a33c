/*
 * Defines the global control message queue that other source files use.
 */
#include "SrvCtrlQueue.h"

CSrvCtrlMsgContainer g_CtrlMsgContainer;
