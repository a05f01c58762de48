// The definitions of every settings table and Init, which builds the structure from them.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/config.h"
#include "db/cell_store.h"
#include "platform/log.h"
#include "tables/detail.h"
#include "tables/tables.h"

// g++ 12 loses track of which alternative a moved std::variant holds and warns that the text
// of a variant holding a number may be uninitialised, a known false positive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace tables {
namespace {

using detail::initValue;
using kxtypes::tables::Value;
using kxtypes::tables::ValueType;

constexpr bool RO = true;
constexpr bool RW = false;

// The placeholders of the values a register gets at its registration. None of them can be
// taken for a real taxpayer, operator or address: the texts say they are not set, the e-mail
// domain is reserved (.invalid) and the default OFD's INN, all zeros, passes the check digits
// but names no tax office.
constexpr std::string_view kPlaceholderUser = "Пользователь не задан";
constexpr std::string_view kPlaceholderAddress = "Адрес расчетов не задан";
constexpr std::string_view kPlaceholderPerson = "Уполномоченное лицо не задано";
constexpr std::string_view kPlaceholderEmail = "no-reply@example.invalid";
constexpr std::string_view kDefaultOFDName = "ОФД не задан";
constexpr std::string_view kDefaultOFDINN = "0000000000";
constexpr std::string_view kDefaultOFDSite = "ofd.example.invalid:7777";
// Where a buyer checks a receipt's fiscal sign: the tax service's own site.
constexpr std::string_view kTaxSite = "www.nalog.gov.ru";

// The initial password of an operator row (cashiers 1 to 28, administrators 29 and 30):
// the row number itself.
constexpr std::uint32_t initialPassword(std::int32_t row) {
  return static_cast<std::uint32_t>(row);
}

// The eight configuration values the tables take, read once per Init.
struct Configured {
  std::uint32_t superAdminPassword;
  std::string printerModel;
  std::string printerTransport;
  std::string printerPort;
  std::uint32_t printerSpeed;
  std::string inn;
  std::string serial;
  std::string registrationNumber;
};

Configured readConfiguration() {
  const auto& printer = config::Hardware.Printer;
  return Configured{
      .superAdminPassword = config::SuperAdmin.Password,
      .printerModel = printer.Model,
      .printerTransport = printer.Transport,
      .printerPort = printer.RS232Port,
      // As the firmware always has: the configured number taken modulo 2^32.
      .printerSpeed = static_cast<std::uint32_t>(printer.RS232Speed),
      .inn = config::SerialNumber.INN,
      .serial = config::SerialNumber.Serial,
      .registrationNumber = config::SerialNumber.RegistrationNumber,
  };
}

// Where the definitions go, one by one, in the order of the tables.
using DefinitionSink = std::function<void(initValue&&)>;

class Definitions {
 public:
  explicit Definitions(const DefinitionSink& out) : out_(out) {}

  void u8(std::int32_t t, std::int32_t r, std::int32_t f, std::uint8_t v, bool ro) {
    add(t, r, f, Value(v), ro);
  }
  void u16(std::int32_t t, std::int32_t r, std::int32_t f, std::uint16_t v, bool ro) {
    add(t, r, f, Value(v), ro);
  }
  void u32(std::int32_t t, std::int32_t r, std::int32_t f, std::uint32_t v, bool ro) {
    add(t, r, f, Value(v), ro);
  }
  void str(std::int32_t t, std::int32_t r, std::int32_t f, std::string_view v, bool ro) {
    add(t, r, f, Value(std::string(v)), ro);
  }

 private:
  void add(std::int32_t t, std::int32_t r, std::int32_t f, Value v, bool ro) {
    const ValueType typ = kxtypes::tables::TypeOf(v);
    out_(initValue{t, r, f, std::move(v), typ, ro});
  }

  const DefinitionSink& out_;
};

// Table 1: the description of tables, one row per table (row 14, the units of measure, is
// added with them). The figures are data only and stay as the firmware has always shown
// them, even where they differ from the cells defined below.
void describeTables(Definitions& d) {
  struct Row {
    std::int32_t row;
    std::uint32_t table;
    std::string_view name;
    std::uint32_t rows;
    std::uint32_t fields;
    std::vector<std::uint8_t> types;
  };
  const Row rows[] = {
      {1, 1, "Описание таблиц", 17, 4, {3, 4, 3, 3}},
      {2, 2, "Пароли, кассиры, ИНН кассиров", 31, 3, {3, 4, 4}},
      {3, 4, "Рекламная информация и заголовок чека", 14, 1, {4}},
      {4, 5, "Типы оплат", 4, 1, {4}},
      {5, 6, "Налоги", 6, 2, {2, 4}},
      {6, 7, "Названия отделов", 16, 1, {4}},
      {7, 100, "Параметры регистрации", 1, 17, {4, 4, 4, 1, 1, 4, 4, 4, 4, 4, 4, 4, 4, 1, 4, 4, 4}},
      {8, 3, "Параметры печати", 36, 2, {1, 4}},
      {9, 8, "Параметры сервера ОФД", 3, 2, {4, 4, 4}},
      {10, 9, "Параметры сетевого подключения", 7, 2, {4, 4}},
      {11, 10, "Параметры DHCP", 1, 2, {1, 4}},
      {12, 11, "Информация об устройстве 1", 2, 2, {1, 4}},
      {13, 12, "Информация об устройстве 2", 2, 2, {4, 4}},
      {15, 13, "Настройка принтера", 1, 4, {4, 4, 4, 3}},
      {16, 250, "Tollium", 1, 1, {4}},
      {17, 15, "Прочие настройки устройства 1", 1, 2, {1, 4}},
  };
  for (const auto& r : rows) {
    d.u32(1, r.row, 1, r.table, RO);
    d.str(1, r.row, 2, r.name, RO);
    d.u32(1, r.row, 3, r.rows, RO);
    d.u32(1, r.row, 4, r.fields, RO);
    std::int32_t field = 5;
    for (std::uint8_t t : r.types) d.u8(1, r.row, field++, t, RO);
  }
}

// A setting in field 1 and its description, read-only, in field 2.
struct Described8 {
  std::int32_t row;
  std::uint8_t value;
  bool ro;
  std::string_view description;
};

void printParameters(Definitions& d) {
  const Described8 rows[] = {
      {1, 1, false, "Печать рекламного текста (1/да, 0/нет)"},
      {2, 1, false, "Печать клише (1/да, 0/нет)"},
      {3, 1, false, "Пропускать пустые строки в рекламном тексте (1/да, 0/нет)"},
      {4, 1, false, "Пропускать пустые строки в клише (1/да, 0/нет)"},
      {5, 1, false, "Печатать единичное количество (1/да, 0/нет)"},
      {6, 1, false, "Опускать нулевую дробную часть в количестве (1/да, 0/нет)"},
      {7, 1, false, "Печатать налог в позиции (1/да, 0/нет)"},
      {8, 1, false, "Печатать название отдела (1) или номер (0)"},
      {9, 0, false, "Печатать название позиции на строке с итогом (1/да, 0/нет)"},
      {10, 1, false, "Печатать расшифровку способов оплаты (1/да, 0/нет)"},
      {11, 1, true, "Печатать QR-код для проверки оплаты (1/да, 0/нет)"},
      {12, 1, false, "Выкинуть чек из презентера/1, забрать чек в ретрактор/0"},
      {13, 1, false, "Количество пустых строк перед отрезкой чека"},
      {14, 1, false, "Полная отрезка чека (1/да, 0/нет)"},
      {15, 25, false, "Межстрочный интервал"},
      {16, 2, false,
       "Штрих-код. Положение символьной информации (0/нет, 1/над, 2/под, 3/над, под)"},
      {17, 0, false, "Штрих-код. Шрифт (0/шрифт A, 1/шрифт B)"},
      {18, 50, false, "Штрих-код. Высота"},
      {19, 1, false, "Отрезать документы после печати (0/нет, 1/да)"},
      {20, 1, false, "Шрифт (0/Шрифт A, 1/Шрифт B, 2/Шрифт C)"},
      {21, 0, false, "---"},
      {22, 1, false, "Презентер (1/включен, 0/выключен)"},
      {23, 1, false, "Выводить документы на принтер (1/да, 0/нет)"},
      {24, 1, false, "Тип штрих-кода (см. док. \"Протокол взаимодействия...\")"},
      {25, 0, false, "Не извлекать чеки из ФН после формирования"},
      {26, 0, false, "Игнорировать состояния 'Принтер в оффлайне'"},
      {27, 0, false, "Игнорировать окончание бумаги"},
      {28, 0, false, "Игнорировать скорое окончание бумаги"},
      {29, 0, false, "Игнорировать открытую крышку принтера"},
      {30, 0, false, "Игнорировать восстановимые ошибки принтера"},
      {31, 0, false, "Игнорировать невосстановимые ошибки принтера"},
      {32, 0, false, "Игнорировать неправильные ответы принтера"},
      {33, 1, false, "Сохранять документы в памяти устройства (1/да, 0/нет)"},
      {34, 1, false, "Печатать номер сохраненного документа в конце чека (1/да, 0/нет)"},
      {35, 1, false, "Печатать номер заводской номер устройства в коце чека (1/да, 0/нет)"},
      {36, 0, false, "Печатать расширенный сменный отчет (1/да, 0/нет)"},
      {37, 2, false, "Качество печати (0-7)"},
  };
  for (const auto& r : rows) {
    d.u8(3, r.row, 1, r.value, r.ro);
    d.str(3, r.row, 2, r.description, RO);
  }
}

void receiptTexts(Definitions& d) {
  // Table 4: advertising text and receipt header.
  for (std::int32_t row = 1; row <= 12; ++row) d.str(4, row, 1, "", RW);
  d.str(4, 13, 1, "Торговый объект №1", RW);
  d.str(4, 14, 1, "Добро пожаловать!", RW);

  // Table 5: payment types.
  const std::pair<std::string_view, bool> payments[] = {
      {"НАЛИЧНЫМИ", RO},
      {"КАРТОЙ", RW},
      {"ЭЛ.ДЕН.СР-ВОМ", RW},
      {"ИНЫМ ЭЛ.СРВ-ВОМ.ПЛАТ.", RW},
      {"Авансом", RO},
      {"В кредит", RO},
      {"Встречным предоставлением", RO},
  };
  std::int32_t row = 1;
  for (const auto& [name, ro] : payments) d.str(5, row++, 1, name, ro);
  for (; row <= 16; ++row) d.str(5, row, 1, "", RO);
}

void taxes(Definitions& d) {
  struct Rate {
    std::uint16_t rate;  // hundredths of a percent
    std::string_view name;
    std::string_view sumCaption;
  };
  const Rate rows[] = {
      {0, "", ""},
      {1800, "НДС 18%", "СУММА НДС 18%"},
      {1000, "НДС 10%", "СУММА НДС 10%"},
      {0, "НДС 0%", "СУММА С НДС 0%"},
      {0, "Без налога", "СУММА БЕЗ НДС"},
      {1800, "Ставка 18/118", "СУММА НДС 18/118"},
      {1000, "Ставка 10/110", "СУММА НДС 10/110"},
  };
  std::int32_t row = 0;
  for (const auto& r : rows) {
    d.u16(6, row, 1, r.rate, RO);
    d.str(6, row, 2, r.name, RO);
    d.str(6, row, 3, r.sumCaption, RO);
    ++row;
  }
}

void departments(Definitions& d) {
  for (std::int32_t row = 1; row <= 16; ++row) d.str(7, row, 1, fmt::format("ОТДЕЛ {}", row), RW);
}

void network(Definitions& d) {
  // Table 8: the fiscal data operator's server.
  d.str(8, 1, 1, kDefaultOFDSite, RW);
  d.str(8, 1, 2, "Адрес сервера ОФД", RO);
  d.str(8, 2, 1, kTaxSite, RW);
  d.str(8, 2, 2, "Адрес серверв для проверки ФП (для печати на чеке)", RO);
  d.str(8, 3, 1, "0", RW);
  d.str(8, 3, 2, "Транспорт", RO);
  d.u8(8, 4, 1, 1, RW);
  d.str(8, 4, 2, "Разрешить обмен с ОФД", RO);

  // Table 9: the network connection.
  struct Address {
    std::int32_t row;
    std::string_view address;
    std::string_view description;
  };
  const Address rows[] = {
      {1, "192.168.0.66", "Адрес устройства"},
      {2, "255.255.255.0", "Маска адреса"},
      {3, "192.168.0.10", "Шлюз по умолчанию"},
      {4, "192.168.0.2", "1-й DNS"},
      {5, "192.168.0.3", "2-й DNS"},
      {6, "8.8.8.8", "3-й DNS"},
      {7, "8.8.4.4", "4-й DNS"},
  };
  for (const auto& r : rows) {
    d.str(9, r.row, 1, r.address, RW);
    d.str(9, r.row, 2, r.description, RO);
  }

  // Table 10: DHCP.
  d.u8(10, 1, 1, 1, RW);
  d.str(10, 1, 2, "Использовать DHCP (1/да, 0/нет)", RO);
}

void deviceInformation(Definitions& d, const Configured& c) {
  d.u8(11, 1, 1, 0, RO);
  d.str(11, 1, 2, "Температура процессора, градусы Цельсия", RO);
  d.u8(11, 2, 1, 0, RO);
  d.str(11, 2, 2, "Свободное местов, %", RO);

  d.str(12, 1, 1, "", RO);
  d.str(12, 1, 2, "Версия ОС", RO);
  d.str(12, 2, 1, "", RO);
  d.str(12, 2, 2, "Адрес устройства", RO);

  // Table 13: the printer as configured.
  d.str(13, 1, 1, c.printerModel, RO);
  d.str(13, 1, 2, c.printerTransport, RO);
  d.str(13, 1, 3, c.printerPort, RO);
  d.u32(13, 1, 4, c.printerSpeed, RO);
}

void deviceSettings(Definitions& d) {
  const Described8 other[] = {
      {1, 1, false, "Метод расчета налогов (см. документацию)"},
      {2, 0, false, "Обновлять данные последнего документа из ФН"},
      {3, 0, true, "Ставка НДС (0 -- 18, 1 -- 20"},
      {4, 0, false, "Игнорировать недостаток наличности в кассе"},
      {5, 0, false, "Не отправлять тег 1212 в ФН (0 -- отправлять, 1 -- не отправлять)"},
      {6, 0, false, "Использовать персистентный кэш запросов (0 -- нет, 1 -- да)"},
      {7, 0, false, "Выводить тег 1030 в случае АВАНСА (0 -- нет, 1 -- да)"},
      {8, 0, false, "Требовать UserINN в CloseDocument и Complex (0 -- нет, 1 -- да)"},
  };
  for (const auto& r : other) {
    d.u8(15, r.row, 1, r.value, r.ro);
    d.str(15, r.row, 2, r.description, RO);
  }

  const Described8 turns[] = {
      {1, 0, RW, "Автоматическое управление сменами"},
      {2, 23, RW, "Время закрытия, часы"},
      {3, 59, RW, "Время закрытия, минуты"},
      {4, 0, RW, "Возвращать ошибку в команде Complex"},
      {5, 0, RW, "Запретить команде Complex управлять сменами"},
      {6, 0, RW, "Запретить автоматически открывать смену"},
  };
  for (const auto& r : turns) {
    d.u8(16, r.row, 1, r.value, r.ro);
    d.str(16, r.row, 2, r.description, RO);
  }

  d.u8(17, 1, 1, 0, RW);  // TechLock

  struct Limit {
    std::int32_t row;
    std::uint32_t value;
    std::string_view description;
  };
  const Limit limits[] = {
      {1, 32000, "Максимальное количество чеков в смене для команды Complex"},
      {2, 86000, "Максимальное длительность смены для команды Complex, секунды"},
      {3, 3600, "Срок жизни значений в персистентном кэше, секунды"},
  };
  for (const auto& r : limits) {
    d.u32(18, r.row, 1, r.value, RW);
    d.str(18, r.row, 2, r.description, RO);
  }
}

// Tables 100 and 200: the registration parameters, row 1. Table 200 is a second set with the
// same layout, empty but for the configured identity.
void registration(Definitions& d, const Configured& c) {
  d.str(100, 1, 1, c.inn, RW);
  d.str(100, 1, 2, c.serial, RO);
  d.str(100, 1, 3, c.registrationNumber, RW);
  d.u8(100, 1, 4, 1, RW);  // TaxMode
  d.u8(100, 1, 5, 4, RW);  // WorkMode
  d.str(100, 1, 6, kPlaceholderUser, RW);
  d.str(100, 1, 7, kPlaceholderAddress, RW);
  d.str(100, 1, 8, kPlaceholderPerson, RW);
  d.str(100, 1, 9, kDefaultOFDINN, RW);
  d.str(100, 1, 10, "", RO);  // FNSerialNumber
  d.str(100, 1, 11, "987654321", RW);
  d.str(100, 1, 12, "Подземный переход", RW);
  d.str(100, 1, 13, kDefaultOFDName, RW);
  d.u8(100, 1, 14, 15, RW);  // AgentModes
  d.str(100, 1, 15, "720760", RW);
  d.str(100, 1, 16, "", RO);  // InstalledFN
  d.str(100, 1, 17, kPlaceholderEmail, RW);
  d.u8(100, 1, 18, 0, RW);  // ExtWorkMode

  d.str(200, 1, 1, c.inn, RW);
  d.str(200, 1, 2, c.serial, RW);
  d.str(200, 1, 3, c.registrationNumber, RW);
  d.u8(200, 1, 4, 0, RW);
  d.u8(200, 1, 5, 0, RW);
  for (std::int32_t field = 6; field <= 9; ++field) d.str(200, 1, field, "", RW);
  d.str(200, 1, 10, "", RO);
  for (std::int32_t field = 11; field <= 13; ++field) d.str(200, 1, field, "", RW);
  d.u8(200, 1, 14, 0, RW);
  d.str(200, 1, 15, "", RW);
  d.str(200, 1, 16, "", RW);
  d.str(200, 1, 17, "", RW);
  d.u8(200, 1, 18, 0, RW);
}

void rest(Definitions& d) {
  // Table 101.
  d.u8(101, 1, 1, 1, RO);
  d.u8(101, 2, 1, 0, RO);
  d.u8(101, 3, 1, 1, RO);

  // Table 250: the engine group.
  d.str(250, 1, 1, "GROUP0", RW);
  for (std::int32_t field = 4; field <= 7; ++field) d.u16(250, 1, field, 0, RW);
  d.u16(250, 1, 8, 60, RW);

  // Table 255: one cell of each type, for exercising the cell machinery.
  d.u8(255, 1, 1, 0, RW);
  d.u8(255, 1, 2, 1, RO);
  d.u8(255, 1, 3, 170, RW);
  d.u16(255, 2, 1, 57005, RW);
  d.u32(255, 3, 1, 3735928559u, RW);
  d.str(255, 4, 1, "РУССКИЕ буквы", RW);
}

// Hands every definition to `sink`: about 1,850 of them, 1,200 the units of measure.
void definitions(const Configured& c, const DefinitionSink& sink) {
  Definitions d(sink);
  describeTables(d);
  // Table 2, rows 29 to 31: the administrators.
  d.u32(2, 29, 1, initialPassword(29), RW);
  d.str(2, 29, 2, "АДМИНИСТРАТОР", RW);
  d.str(2, 29, 3, "", RW);
  d.u32(2, 30, 1, initialPassword(30), RW);
  d.str(2, 30, 2, "СИСТ.АДМИНИСТРАТОР", RW);
  d.str(2, 30, 3, "", RW);
  d.u32(2, 31, 1, c.superAdminPassword, RO);
  d.str(2, 31, 2, "СУПЕР-АДМИНИСТРАТОР", RW);
  d.str(2, 31, 3, "", RW);
  printParameters(d);
  receiptTexts(d);
  taxes(d);
  departments(d);
  network(d);
  deviceInformation(d, c);
  deviceSettings(d);
  registration(d, c);
  rest(d);
  // Table 2, rows 1 to 28: the cashiers.
  for (std::int32_t row = 1; row <= 28; ++row) {
    d.u32(2, row, 1, initialPassword(row), RW);
    d.str(2, row, 2, fmt::format("КАССИР {}", row), RW);
    d.str(2, row, 3, "", RW);
  }
  detail::initOKEI(sink);
}

// The default form of a definition and of its (empty) error, as the log shows them.
std::string describe(const initValue& v) {
  std::string value = std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "<nil>";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return x;
        } else {
          return std::to_string(x);
        }
      },
      v.value);
  return fmt::format("{{{} {} {} {} {} {}}}", v.t, v.r, v.f, value, kxtypes::tables::Code(v.typ),
                     v.ro);
}

bool addressLess(const initValue& a, const initValue& b) {
  return std::tie(a.t, a.r, a.f) < std::tie(b.t, b.r, b.f);
}

// The configuration the last Init read: the definitions it made are made again from it when a
// write removes a cell (seldom), instead of being kept all the time.
std::optional<Configured> initialConfiguration;
// Those definitions in address order (a cell defined twice: its first definition first), made
// at the first removal after an Init.
std::vector<initValue> initialValues;

}  // namespace

std::optional<detail::initValue> detail::InitialValue(TableAddr ta) {
  if (initialValues.empty() && initialConfiguration) {
    definitions(*initialConfiguration,
                [](initValue&& v) { initialValues.push_back(std::move(v)); });
    std::stable_sort(initialValues.begin(), initialValues.end(), addressLess);
  }
  const auto before = [](const initValue& v, const TableAddr& a) {
    return std::tie(v.t, v.r, v.f) < std::tie(a.TableNo, a.RowNo, a.FieldNo);
  };
  auto it = std::lower_bound(initialValues.begin(), initialValues.end(), ta, before);
  if (it == initialValues.end() || it->t != ta.TableNo || it->r != ta.RowNo ||
      it->f != ta.FieldNo) {
    return std::nullopt;
  }
  return *it;
}

void Init() {
  platform::log::Info("Инициализация таблиц");
  initialValues = {};
  initialConfiguration = readConfiguration();

  detail::structure = {};
  detail::structure.reserve(2048);
  // The store is listed once for all cells instead of being probed cell by cell.
  db::CellSnapshot snapshot;
  const detail::StoreReader fromSnapshot = [&snapshot](int table, int row, int field) {
    return snapshot.Select(table, row, field);
  };
  // Each definition is made a cell as it comes, without a list of them all.
  definitions(*initialConfiguration, [&fromSnapshot](initValue&& v) {
    const TableAddr ta{v.t, v.r, v.f};
    // A defined cell starts without set delegates (a cell without an entry has none).
    detail::setDelegates.erase(ta);
    detail::structure.insert_or_assign(ta, detail::cell{v.typ, v.ro});
    if (v.typ < ValueType::Uint8 || v.typ > ValueType::String) {
      platform::log::Errorf("Bad table type: {}, err: <nil>", describe(v));
      return;
    }
    if (detail::getTableData(ta, v.typ, fromSnapshot)) return;
    // Nothing stored, another type stored, or the store failed (it has said so): the initial
    // value serves, in memory only.
    const auto bytes = detail::encodeValue(v.value);
    (void)detail::internalSetTableData(ta, bytes, v.typ, /*writeToDB=*/false);
  });
}

void ResetForTests() {
  detail::structure.clear();
  detail::tableCache.clear();
  detail::getDelegate.clear();
  detail::setDelegates.clear();
  initialValues = {};
  initialConfiguration.reset();
}

}  // namespace tables
