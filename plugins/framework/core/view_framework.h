// The view framework's classes that the plug-in framework builds on, named
// in its namespace: the exceptions and checks by which constructors refuse
// an argument (nothing in the framework catches them below a plug-in's
// initialisation), the messages, broadcasters and listeners through which
// a plug-in talks to its editor's controls, the view description its
// editor views are made from, the drawing styles that the editors' control
// factories carry, and the colour and point values the editors draw with.
// The view framework owns them; this header only brings the names in.
#pragma once

#include "core/color.h"
#include "core/draw_style.h"
#include "core/exceptions.h"
#include "core/geometry.h"
#include "core/messages.h"
#include "core/view.h"
#include "core/view_desc.h"

namespace pdx::plugins {

using guikit::GBroadcaster;
using guikit::GColor;
using guikit::GDrawStyle;
using guikit::GFillStyle;
using guikit::GFloat32;
using guikit::GFontStyle;
using guikit::GGeoPoint;
using guikit::GListener;
using guikit::GMessage;
using guikit::GRectF;
using guikit::GStrokeStyle;
using guikit::GSysMemoryException;
using guikit::GSystemException;
using guikit::GThrowIf;
using guikit::GThrowIfNull;
using guikit::GViewDesc;

}  // namespace pdx::plugins
