// Keeps outside code built against the old path working; the header lives in platform/folder/FolderSwap.h.
#pragma once
#include "platform/folder/FolderSwap.h"
