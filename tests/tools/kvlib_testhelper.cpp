// A second process for tests:
//   kvlib_testhelper write-and-die ROOT KEY NAME VALUE  writes an integer, then is killed (SIGKILL)
//   kvlib_testhelper hold-instance NAME                 holds the instance lock until stdin closes
// HARVEX_HOME is taken from the environment, as the test set it.

#include <kvlib/base/KvApplication.h>
#include <kvlib/base/KvLib.h>
#include <kvlib/registry/KvAppRegistry.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void ChooseEnglish(void*, int& Language, bool&) { Language = 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string Mode = argv[1];
  KvLibInitialize("KvLib");
  if (Mode == "write-and-die" && argc == 6) {
    IKvError* Error = nullptr;
    GetAppReg()->WriteInteger(std::atoi(argv[2]), argv[3], argv[4], std::atoi(argv[5]), Error);
    if (Error) return 3;
    std::raise(SIGKILL);
  }
  if (Mode == "hold-instance" && argc == 3) {
    IKvError* Error = nullptr;
    if (!InitApplication(1, TGUID{}, "Harvex\\4", argv[2], 0, ChooseEnglish, nullptr, nullptr, nullptr, Error))
      return 4;
    std::puts("locked");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    KvLibFinalize();
    return 0;
  }
  return 2;
}
