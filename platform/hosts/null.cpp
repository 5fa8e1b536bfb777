// The null host: shows nothing and reads no keys, for recording and scripted
// runs. It is the reference every other host only adds presentation to, and
// the template for a new one: a new host starts by copying this file.
#include <chrono>
#include <thread>

#include "hosts/hosts.h"

namespace {

class NullHost : public Host {
 public:
  void modeSet(const VgaAdapter&) override {}
  void frameEnded(const VgaAdapter&) override {}
  bool showsScreen() const override { return false; }  // a host copied from here drops this
  void waitForKey(const VgaAdapter&, int ms) override {
    // Nothing can press a key here but a signal; wait without spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

std::unique_ptr<Host> makeNullHost() {
  return std::make_unique<NullHost>();
}
