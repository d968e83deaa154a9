// The GRIB decoding program that Harvex starts beside itself and keeps while it runs: ecCodes
// decodes here, so that a damaged file that makes it abort ends this program, never Harvex
// (kvlib/grib/KvGRIBReader.h). Not meant to be started by hand.

#include <kvlib/grib/KvGRIBReader.h>

int main(int argc, char** argv) { return GRIBDecoderMain(argc, argv); }
