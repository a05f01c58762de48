/*
 * Decides whether a counterparty record holds anything and gathers its telephone numbers into one
 * list. HasData goes by IsBlank, while the list leaves out Phone only when it is empty.
 */
#include "kxtypes/counterparty.h"

#include <algorithm>

#include "kxtypes/regparm/inn.h"

namespace kxtypes {
namespace {

using regparm::IsBlank;

bool anyPhone(const PhonesData& p) {
  return !IsBlank(p.Phone) || std::any_of(p.Phones.begin(), p.Phones.end(),
                                          [](const std::string& s) { return !IsBlank(s); });
}

}  // namespace

std::vector<std::string> PhonesData::GetPhones() const {
  std::vector<std::string> out;
  out.reserve(PhonesLen());
  if (!Phone.empty()) out.push_back(Phone);
  out.insert(out.end(), Phones.begin(), Phones.end());
  return out;
}

// Must test Phone just as GetPhones does, which reserves by this count: an empty Phone with two
// Phones gives 2, a filled one 3.
std::size_t PhonesData::PhonesLen() const { return (Phone.empty() ? 0 : 1) + Phones.size(); }

bool GetPaymentOperatorData::HasData() const { return anyPhone(*this); }
bool AgentData::HasData() const { return anyPhone(*this) || !IsBlank(Operation); }
bool ProviderData::HasData() const { return anyPhone(*this) || !IsBlank(Name); }
bool TransferOperatorData::HasData() const {
  return anyPhone(*this) || !IsBlank(Name) || !IsBlank(Address) || !IsBlank(INN);
}

}  // namespace kxtypes
