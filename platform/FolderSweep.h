// Keeps outside code built against the old path working; the header lives in platform/folder/FolderSweep.h.
#pragma once
#include "platform/folder/FolderSweep.h"
