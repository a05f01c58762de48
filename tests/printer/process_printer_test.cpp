#include <gtest/gtest.h>

#include <memory>

#include "printer/driver/fakes.h"
#include "printer/printer.h"

namespace printer_test {
namespace {

TEST(ProcessPrinterTest, GetWidthOfTheInstalledPrinterOrTheNarrowPaper) {
  EXPECT_EQ(printer::Current(), nullptr);
  EXPECT_EQ(printer::GetWidth(), 32);

  Events events;
  auto driver = std::make_shared<FakeDriver>();
  driver->width = 48;
  auto p = std::make_shared<Printer>(driver, std::make_shared<FakeTransport>(events),
                                     std::make_shared<FakeProcessor>(),
                                     [](std::chrono::milliseconds) {});
  printer::Set(p);
  EXPECT_EQ(printer::Current(), p);
  EXPECT_EQ(printer::GetWidth(), 48);
  // This font halves the width, 48 to 24, so GetWidth must ask the installed printer at each call.
  p->SetFont(FontSize{1});
  EXPECT_EQ(printer::GetWidth(), 24);

  printer::Set(nullptr);
  EXPECT_EQ(printer::GetWidth(), 32);
  EXPECT_TRUE(events.list.empty());
}

}  // namespace
}  // namespace printer_test
