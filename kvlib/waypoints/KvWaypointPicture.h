#pragma once
// Engine-internal: the pictures of waypoint types. They are kept as 32-bit ARGB images and stored
// as PNG; a stored picture is never decoded beyond the size cap, and one that does not decode
// reads as empty while its bytes stay as they were.

#include "KvWaypointStore.h"
#include "KvWaypoints.h"

#include <kvlib/graphics/KvBmp32.h>

#include <QByteArray>
#include <QImage>

// Pictures of types are at most this wide and high (the program shows icons at 64 x 64 at most).
constexpr int WpMaxPictureSize = 1024;

QImage WpArgbPicture(const QImage& Picture);
// The pixels of an engine picture; an empty image for nullptr.
QImage WpPictureOf(const IBmp32* Picture);
// PNG bytes of Picture; empty for an empty picture.
QByteArray WpEncodePicture(const QImage& Picture);
QImage WpDecodePicture(const QByteArray& Png);
// The stored value: NULL for no picture.
TSqlValue WpPictureValue(const QByteArray& Png);
bool WpCheckPicture(const QImage& Picture, IKvError*& Error);
bool WpCheckFont(const TWaypointLabelFont& Font, IKvError*& Error);

// The origin of a type's icon lies within this many pixels of the icon's corner: the composed
// icon is about as large as the origin is far, so a far origin from a damaged or hostile file
// would ask for gigabytes.
constexpr float WpMaxOrigin = 4 * WpMaxPictureSize;
bool WpOriginValid(float OriginX, float OriginY);
bool WpCheckOrigin(float OriginX, float OriginY, IKvError*& Error);

// Icon with Overlay drawn over it, centred on the origin (OriginX, OriginY) (pixel centres at
// whole numbers); the picture grows where the overlay sticks out of the icon.
QImage WpComposeIcon(const QImage& Icon, const QImage& Overlay, float OriginX, float OriginY);
