// The view framework's core, in one include: exceptions and counted
// objects, colour, geometry, transform and angle values, dates, the clocks
// and system queries, the view tree with its attachments and root view,
// input records, messages, timers and pulse clients, byte streams with the
// tagged record convention, and the string and number utilities.
#pragma once

#include "core/affine.h"
#include "core/allocation.h"
#include "core/angles.h"
#include "core/attachments.h"
#include "core/base_view.h"
#include "core/callback.h"
#include "core/color.h"
#include "core/constants.h"
#include "core/crc_stream.h"
#include "core/data_fork_file.h"
#include "core/date_time.h"
#include "core/exceptions.h"
#include "core/file_spec.h"
#include "core/geometry.h"
#include "core/input_events.h"
#include "core/memory_stream.h"
#include "core/messages.h"
#include "core/ref_counted.h"
#include "core/stream.h"
#include "core/strings.h"
#include "core/system_info.h"
#include "core/time_base.h"
#include "core/timers.h"
#include "core/tool_tip.h"
#include "core/view.h"
#include "core/view_desc.h"
