#pragma once
// Engine-internal: the pixels of an opened chart, shared between the chart object and the tile
// manager's workers (which may outlive the chart). Decoding is thread-safe: each thread borrows
// its own reader of the file.

#include <QString>

#include <cstdint>
#include <memory>

class IZRC2Chart;
class TZRC2ChartSource;

// The source of an opened chart, and the palette the chart asks its tiles in; nullptr for an
// object that is not one of ours.
std::shared_ptr<TZRC2ChartSource> ZRC2ChartSourceOf(const IZRC2Chart* Chart, int32_t* Palette = nullptr);

// Unique for the life of the process, so cache keys never meet a reopened chart's.
uint64_t ZRC2SourceSerial(const TZRC2ChartSource& Source);
// One more (Delta 1) or one fewer (-1) thread given up while it waits on a file system
// (ZRC2ThreadsLeftWaiting).
void ZRC2CountLeftWaiting(int32_t Delta);

// The mount table as it is now (ZRC2SetMountTable).
class TMountTable;
TMountTable ZRC2MountTable();

// The folder of the chart's file (no trailing "/").
const QString& ZRC2SourceFolder(const TZRC2ChartSource& Source);
// The file system (st_dev) the chart's file lay on when the chart was opened.
uint64_t ZRC2SourceDevice(const TZRC2ChartSource& Source);
int32_t ZRC2SourceWidth(const TZRC2ChartSource& Source);
int32_t ZRC2SourceHeight(const TZRC2ChartSource& Source);
bool ZRC2SourceHasPalette(const TZRC2ChartSource& Source, int32_t Palette);

// Decodes tile (Column, Row) at Level in Palette (the day palette where the chart has not that one)
// into Pixels (ZRC2TileSize x ZRC2TileSize, $AARRGGBB), writing
// every pixel (0 outside the chart, and all of them 0 on failure); false with Error (and
// OutOfMemory set when that was the cause) when the file cannot be read.
bool ZRC2DecodeTile(TZRC2ChartSource& Source, int32_t Level, int32_t Column, int32_t Row, int32_t Palette,
                    uint32_t* Pixels, QString& Error, bool& OutOfMemory);
