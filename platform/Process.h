// Keeps outside code built against the old path working; the header lives in platform/process/Process.h.
#pragma once
#include "platform/process/Process.h"
