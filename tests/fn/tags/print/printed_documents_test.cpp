// Whole documents as they print: the demo drive's registration report and a realistic receipt,
// against reviewed texts kept beside this file (expected/*.txt). A change to the printing shows
// as a diff of those files: regenerate them with KX_UPDATE_EXPECTED=1 and review the diff.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fnsim/scenario.h"
#include "print_fixture.h"
#include "support/build_paths.h"

namespace fn::tags::testing {
namespace {

using kxtypes::fixed::Money;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Both tests build a document tree, render it and compare the whole text with a stored file. One
// tree is decoded from raw archived tag records, the other is put together from tags in code. The
// settings texts come from the shared fake tables, which the fixture refills before each test. The
// stored files are looked up from the executable's place, so the working directory does not
// matter.
const fs::path kExpectedDir = fs::path(testsupport::FromExecutable(KX_EXPECTED_DIR));

// In update mode the file is written first and then read back, so the comparison passes and the
// file's own diff is the only check. A missing file ends this helper alone, since ASSERT returns
// from the function it stands in.
void expectPrinted(const std::string& name, const std::string& text) {
  const fs::path file = kExpectedDir / name;
  // Only the first character counts: "1" and "10" switch updating on, while "0", "true" and an
  // empty value do not.
  if (const char* update = std::getenv("KX_UPDATE_EXPECTED"); update && *update == '1') {
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before the read below. Binary mode keeps line breaks byte for byte.
    std::ofstream(file, std::ios::binary) << text;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in.good()) << file << " is missing (KX_UPDATE_EXPECTED=1 writes it)";
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected) << "printed text of " << name << " changed";
}

class PrintedDocuments : public Printing {
 protected:
  void SetUp() override {
    // This must come first: the base fixture clears the texts and would wipe the cells set below.
    Printing::SetUp();
    // Keys are table, row and field. Each row used here has a rate name in field 2 and the
    // matching sum title in field 3; reading a cell not set here fails with "no cell".
    fakeTables()->texts[{6, 1, 2}] = "НДС 20%";
    fakeTables()->texts[{6, 2, 2}] = "НДС 10%";
    fakeTables()->texts[{6, 4, 2}] = "БЕЗ НДС";
    fakeTables()->texts[{6, 1, 3}] = "СУММА НДС 20%";
    fakeTables()->texts[{6, 2, 3}] = "СУММА НДС 10%";
    fakeTables()->texts[{6, 4, 3}] = "СУММА БЕЗ НДС";
  }
};

TEST_F(PrintedDocuments, DemoRegistrationReport) {
  auto demo = fnsim::LoadScenario(testsupport::FromExecutable(FNSIM_SCENARIO_DIR) + "/demo.json");
  ASSERT_TRUE(demo.has_value()) << demo.error().Message();
  fiscal_store::ArchiveDocument arch;
  arch.DocType = 1;
  for (const auto& raw : demo->Archive.Reports.at(demo->Expiry.Reports).Tlvs) {
    // The four header bytes are indexed below, so a shorter record has to stop the test here.
    ASSERT_GE(raw.size(), 4u);
    // Tag number and length are little-endian pairs: F4 03 gives 0xF4 | 0x03 << 8 = 1012. The
    // stored length is passed on as it stands beside the bytes that follow the header.
    arch.Tlvs.emplace_back(static_cast<std::uint16_t>(raw[0] | raw[1] << 8),
                           static_cast<std::uint16_t>(raw[2] | raw[3] << 8),
                           Bytes(raw.begin() + 4, raw.end()));
  }
  auto doc = NewDocumentFromArchive(arch);
  ASSERT_FALSE(doc->IsError()) << doc->IsError()->Message();
  expectPrinted("registration_report.txt", doc->Render());
}

TEST_F(PrintedDocuments, Receipt) {
  auto receipt = container(
      3, {tag(1054, {std::uint8_t{1}}),
          tag(1048, {std::string("ООО \"Ромашка\"")}),
          tag(1009, {std::string("г. Москва, ул. Тверская, д. 1")}),
          tag(1187, {std::string("Магазин \"Ромашка\"")}),
          tag(1012, {at(2024, 5, 17, 9, 3)}),
          tag(1042, {std::uint32_t{12}}),
          tag(1038, {std::uint32_t{3}}),
          tag(1021, {std::string("Иванова Мария")}),
          item({tag(1214, {std::uint8_t{4}}), tag(1212, {std::uint8_t{1}}),
                tag(1030, {std::string("Хлеб пшеничный")}), tag(1079, {Money(4500)}),
                tag(1023, {qty(1, 0)}), tag(1199, {std::uint8_t{2}}), tag(1200, {Money(409)}),
                tag(1043, {Money(4500)})}),
          item({tag(1214, {std::uint8_t{4}}), tag(1212, {std::uint8_t{1}}),
                tag(1030, {std::string("Сыр \"Российский\", кг")}), tag(1079, {Money(89990)}),
                tag(1023, {qty(354, -3)}), tag(1199, {std::uint8_t{1}}), tag(1200, {Money(5309)}),
                tag(1043, {Money(31856)}),
                tag(1162, {Bytes{0x52, 0x46, 'R', 'U', '-', '4', '0', '1'}})}),
          item({tag(1214, {std::uint8_t{4}}), tag(1212, {std::uint8_t{4}}),
                tag(1030, {std::string("Доставка")}), tag(1079, {Money(20000)}),
                tag(1023, {qty(1, 0)}), tag(1199, {std::uint8_t{6}}), tag(1043, {Money(20000)}),
                tag(1222, {std::uint8_t{0x40}}), tag(1226, {std::string("7712345678")})}),
          tag(1020, {Money(56356)}),
          tag(1031, {Money(60000)}),
          tag(1081, {Money(0)}),
          tag(9997, {Money(3644)}),
          tag(1102, {Money(5309)}),
          tag(1103, {Money(409)}),
          tag(1105, {Money(20000)}),
          tag(1055, {std::uint8_t{1}}),
          tag(1018, {std::string("7701234560  ")}),
          tag(1037, {std::string("0001234567002579")}),
          tag(1041, {std::string("9960440300123456")}),
          tag(1040, {std::uint32_t{38}}),
          tag(1077, {Bytes{0x31, 0x04, 0xAD, 0x96, 0xDE, 0x4E}}),
          tag(1209, {std::uint8_t{2}})});
  // A tag that could not be built is reported here by its own message, not as a puzzling text
  // difference. The message is read only when the check fails.
  ASSERT_FALSE(receipt->IsError()) << receipt->IsError()->Message();
  expectPrinted("receipt.txt", receipt->Render());
}

}  // namespace
}  // namespace fn::tags::testing
