// The view framework's core, in one include: exceptions and counted
// objects, colour, geometry, transform and angle values, dates, the clocks
// and system queries, the view tree with its attachments and root view,
// input records, messages, timers and pulse clients, byte streams with the
// tagged record convention, the string and number utilities, and the
// software renderer: paints, gradients, styles, pixel blending, images and
// their transfers, buffer operations and cache, drawables, fonts, drawing
// ports, clipping, menus and resource records.
#pragma once

#include "core/affine.h"
#include "core/allocation.h"
#include "core/angles.h"
#include "core/attachments.h"
#include "core/base_view.h"
#include "core/callback.h"
#include "core/clipping.h"
#include "core/color.h"
#include "core/constants.h"
#include "core/crc_stream.h"
#include "core/data_fork_file.h"
#include "core/date_time.h"
#include "core/draw_style.h"
#include "core/drawable.h"
#include "core/exceptions.h"
#include "core/file_spec.h"
#include "core/font.h"
#include "core/geometry.h"
#include "core/gradient.h"
#include "core/image.h"
#include "core/image_cache.h"
#include "core/image_port.h"
#include "core/image_transfer.h"
#include "core/input_events.h"
#include "core/memory_stream.h"
#include "core/menu.h"
#include "core/messages.h"
#include "core/paint.h"
#include "core/pixel_blend.h"
#include "core/port.h"
#include "core/ref_counted.h"
#include "core/resources.h"
#include "core/stream.h"
#include "core/strings.h"
#include "core/system_info.h"
#include "core/time_base.h"
#include "core/timed_ref_counted.h"
#include "core/timers.h"
#include "core/tool_tip.h"
#include "core/view.h"
#include "core/view_desc.h"
