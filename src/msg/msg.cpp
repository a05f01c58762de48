/*
 * Turns a message code and its values into one line of text and remembers it. MakeMsgArgs finds
 * the template by binary search and passes it to FillTemplate, which parses each verb and gives
 * it, with the next value, to formatOne. The finished line and its values then go onto a
 * process-wide list held in a function-local static. A missing, surplus or mismatched value raises
 * no error but leaves a marker in the text. Apart from that list, the functions here share only
 * constant data.
 */
#include "msg/msg.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "msg/detail.h"
#include "platform/quote.h"

namespace msg {
namespace {

// The text views a string literal, so the view that Template hands out stays valid for the whole
// run.
struct Entry {
  MsgCode code;
  std::string_view text;
};

// The template table, ordered by code.
constexpr Entry kTemplates[] = {
    {1, "Ошибка создания файла с архивом: %+v"},
    {2, "Ошибка создания файла в архиве: %+v"},
    {3, "Ошибка открытия файла %s: %+v"},
    {4, "Ошибка копирования: %+v"},
    {5, "Ошибка закрытия файла с архивом %s: %+v"},
    {6, "Ошибка отправки почты: %+v"},
    {7, "Ошибка чтения файла %s: %+v"},
    {8, "Неправильный тип документа: %v"},
    {9, "Ошибка чтения из таблицы: %v"},
    {10, "Ошибка записи в таблицу: %v"},
    {11, "Ошибка создания БД: %+v"},
    {12, "Ошибка получения информации об открытой смене: %+v"},
    {13, "Ошибка получения информации об открытом документе: %+v"},
    {14, "Идентификатор смены в документе не соответствует идентификатору смены"},
    {15, "Ошибка при INSERT в таблицу '%s': %v"},
    {16, "Ошибка при SELECT из таблицы '%s': %v"},
    {17, "Ошибка при получении данных из талицы '%s': %v"},
    {18, "Ошибка при UPDATE в таблице '%s': %+v"},
    {19, "Ошибка при INSERT OR UPDATE таблицы '%s': %+v"},
    {20, "Ошибка получения измененных строк из таблицы '%s': %+v"},
    {21, "Ошибка API ФН, функция %s: %+v"},
    {22, "Ошибка чтения времени из RTC: %+v"},
    {23, "Ошибка установки часов в RTC: %+v"},
    {24, "Ошибка сохранения заводского номера ФН в таблице: %+v"},
    {25, "Ошибка чтения номера сохраненного документа: %+v"},
    {26, "Ошибка восстановления документа: %+v"},
    {27, "Ошибка печати сохраненного документа: %+v"},
    {28,
     "Серийный номер ФН (%s), с которым осуществлялась регистрация не совпадает с тем, который "
     "установлен в устройстве (%s)"},
    {29, "Ошибка во время печати: %+v"},
    {30, "Ошибка создания флаг-файла: %+v"},
    {31, "Ошибка чтения параметров инкассации: %+v"},
    {32, "Ошибка при установке режима DHCP: %+v"},
    {33, "Ошибка при установке сетевых параметров: %+v"},
    {34, "Ошибка чтения байтового параметра [%s]: %+v"},
    {35, "Ошибка чтения пятибайтового параметра [%s]: %+v"},
    {36, "Ошибка преобразования строки %q в число: %+v"},
    {37, "Ошибка получения содержимого регистра: %+v"},
    {39, "Ошибка чтения блочного (%d) параметра [%s]: %+v"},
    {40, "Ошибка чтения 2-х байтового параметра [%s]: %+v"},
    {41, "Неправильный параметр mD-кода: [%d]"},
    {42, "Ошибка чтения 4-х байтового параметра [%s]: %+v"},
    {43, "Ошибка чтения строки [%s]: %+v"},
    {44, "Ошибка чтения даты или времени [%s]: %+v"},
    {45, "Ошибка чтения денежной или количественной величины [%s]: %+v"},
    {46, "Транспорт [%s] не может присутствовать в конфигурации более одного раза"},
    {47, "Нет активных траспортов протокола"},
    {48, "Неправильный параметр платежа [%s]: %+v"},
    {49, "Неверный режим налогообложения (передано больше одного вида)"},
    {50, "Неверный параметр корректировки [%s]: %+v"},
    {51, "Неверный номер поля таблицы регистрационных параметров %d: %+v"},
    {52, "Строка с полями содержит неверное количество полей, должно быть %d, в наличии %d"},
    {53, "Ошибка при конвертации строки из Windows-1251 в UTF-8: %+v"},
    {54, "Неправильный признак способа расчета: %+v"},
    {55, "Неправильный код налога: %+v"},
    {56, "Непредставимый в бинарном протоколе тип тэга: %+s"},
    {57, "Идентификатор тэга не найден или неизвестен: %d"},
    {58, "Ошибка проверки регистрационного параметра: %+v"},
    {59, "Неверная длина хэша, ожидается %d, получено %d"},
    {60, "Неверный номер шрифта: %d"},
    {61, "Неверный денежный регистр: %d"},
    {62, "Неверный количественный регистр: %d"},
    {63, "Неверный номер доп. параметра документа: %d"},
    {64, "Неверный номер доп. параметра товарной позиции: %d"},
    {65, "Тип параметра не соответствует типу поля таблицы: %+v"},
    {66, "Ошибка при преобразовании в кодировку CP866 [%s]: %+v"},
    {67, "Команда не может быть выполнена в текущей фазе жизни ФН: %+v"},
    {68, "Неизвестный пароль: %d"},
    {69, "Принтер в оффлайне"},
    {70, "DROP TABLE %s ERROR: %+v"},
    {71, "Неправильный метод расчета налога: %+v"},
    {72, "Количество равно нулю при заданной сумме по товарной позиции"},
    {73, "Описание товарной позиции должно содержать значения: %+v"},
    {74, "Ошибка декодирования изображения: %+v"},
    {75, "Ошибка файловой таблицы [%+v]: %+v"},
    {76, "Неправильный ИНН: %+v"},
    {77, "Кол-во строк с КТ превышает маскимальное значение"},
    {78, "Неверная длина КТ, ожидается не более %d, получено %d"},
    {80, "Ошибка округления итого по строке, разница больше 0.01: %v/%v/%v"},
    {81, "ИНН переданный в запросе '%s' не совпадает с ИНН с которым регистрироваласб касса '%s'"},
    {82, "Отсутствует необходимое поле '%s'"},
};

// Go's strconv.QuoteRune for the %q of an integer.
std::string quoteRune(std::uint64_t r) {
  // Surrogates and values above U+10FFFF are not characters, so they become U+FFFD. This also
  // bounds r for the narrowing to 32 bits further down.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  switch (r) {
    // The named escapes must come before the range test below, which would otherwise print 7 as
    // '\x07' instead of '\a'.
    case '\a':
      return "'\\a'";
    case '\b':
      return "'\\b'";
    case '\f':
      return "'\\f'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case '\v':
      return "'\\v'";
    case '\\':
      return "'\\\\'";
    case '\'':
      return "'\\''";
    default:
      break;
  }
  if (r < 0x20 || r == 0x7F) return fmt::format("'\\x{:02x}'", r);
  if (r >= 0x80 && r < 0xA0) return fmt::format("'\\u{:04x}'", r);
  std::string utf8;
  auto c = static_cast<std::uint32_t>(r);
  if (c < 0x80) {
    utf8.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // Two bytes carry 5 and 6 bits: U+042F gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x2F = 0xAF.
    utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return "'" + utf8 + "'";
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so a two-byte Cyrillic letter
// counts once and widths are in characters, not bytes.
std::size_t runeCount(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What stands between the percent sign and the verb. FillTemplate starts a fresh one for each
// verb, so no flag carries over to the next.
struct VerbFlags {
  bool plus = false;
  bool minus = false;
  bool zero = false;
  std::size_t width = 0;
  bool hasWidth = false;
};

// Widens s to the requested width and never cuts it: a text already that long comes back
// unchanged. The numeric argument says whether the zero flag may apply.
std::string pad(std::string s, const VerbFlags& flags, bool numeric) {
  if (!flags.hasWidth) return s;
  std::size_t n = runeCount(s);
  if (n >= flags.width) return s;
  std::size_t fill = flags.width - n;
  // Left alignment is tested first, so with both flags the minus wins and the filling is spaces,
  // as zeros after a number would change its value.
  if (flags.minus) return s + std::string(fill, ' ');
  if (flags.zero && numeric) {
    // Zeros go between the sign and the digits: "-5" at width 4 becomes "-005", not "00-5".
    std::size_t signLen = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return s.substr(0, signLen) + std::string(fill, '0') + s.substr(signLen);
  }
  return std::string(fill, ' ') + s;
}

// The marker for a value whose kind does not suit the verb. It ignores width and flags. In a fmt
// pattern only braces are special, so the percent sign is plain text.
std::string badVerb(char verb, const Arg& a) {
  return fmt::format("%!{}({}={})", verb, a.TypeName(), a.Plain());
}

// Picks the text form by verb and value kind, then leaves the width to pad. A verb without a case
// of its own ends as the badVerb marker.
std::string formatOne(char verb, const VerbFlags& flags, const Arg& a) {
  using K = Arg::Kind;
  const bool numeric = a.GetKind() == K::Signed || a.GetKind() == K::Unsigned;
  switch (verb) {
    case 'v':
      // %+v asks for field names, not for a sign: 5 prints "5".
      return pad(flags.plus ? a.Plus() : a.Plain(), flags, numeric);
    case 's':
      // Only numbers and booleans are refused here; a value of another kind prints its plain form.
      // A plus flag has no effect, so %+s prints the same as %s.
      if (numeric || a.GetKind() == K::Bool) return badVerb(verb, a);
      return pad(a.Plain(), flags, false);
    case 'q':
      if (a.GetKind() == K::Signed) {
        // A negative number is no character and prints as U+FFFD, just as quoteRune treats one
        // that is too large.
        return pad(a.SignedValue() < 0 ? "'\uFFFD'" : quoteRune(a.SignedValue()), flags, false);
      }
      if (a.GetKind() == K::Unsigned) return pad(quoteRune(a.UnsignedValue()), flags, false);
      if (a.GetKind() == K::Bool) return badVerb(verb, a);
      // The value is quoted before padding, so the quotes count towards the width.
      return pad(platform::Quote(a.Plain()), flags, false);
    case 't':
      if (a.GetKind() != K::Bool) return badVerb(verb, a);
      return pad(a.Plain(), flags, false);
    case 'd':
      if (!numeric) return badVerb(verb, a);
      // Adds the sign only where the plain form has none: 5 gives "+5" while -5 stays "-5". The
      // kind is tested first, so SignedValue is read only from a signed value.
      if (flags.plus && (a.GetKind() == K::Unsigned || a.SignedValue() >= 0)) {
        return pad("+" + a.Plain(), flags, true);
      }
      return pad(a.Plain(), flags, true);
    default:
      return badVerb(verb, a);
  }
}

}  // namespace

std::string_view Template(MsgCode code) {
  // Finds the first row whose code is not below the requested one, which works only while the
  // table stays sorted.
  auto it = std::lower_bound(std::begin(kTemplates), std::end(kTemplates), code,
                             [](const Entry& e, MsgCode c) { return e.code < c; });
  // Codes may have gaps, so the row found must be compared: 38 lands on the row of 39 and yields
  // an empty view. A code above 82 reaches the end, which must be tested before the row is read.
  if (it == std::end(kTemplates) || it->code != code) return {};
  return it->text;
}

// Walks the template once, copying plain bytes and replacing verbs, with next marking the first
// unused value. Copying byte by byte keeps Cyrillic text whole, because no byte of a multi-byte
// UTF-8 character equals the percent sign.
std::string FillTemplate(std::string_view tmpl, std::initializer_list<Arg> values) {
  std::string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < tmpl.size();) {
    if (tmpl[i] != '%') {
      out.push_back(tmpl[i++]);
      continue;
    }
    ++i;
    VerbFlags flags;
    // Flags may come in any order and may repeat; '#' and a space are accepted but have no effect.
    // A leading 0 is taken here, so in "%05d" it sets the zero flag and the width is 5.
    for (; i < tmpl.size(); ++i) {
      char c = tmpl[i];
      if (c == '+') {
        flags.plus = true;
      } else if (c == '-') {
        flags.minus = true;
      } else if (c == '0') {
        flags.zero = true;
      } else if (c != '#' && c != ' ') {
        break;
      }
    }
    while (i < tmpl.size() && tmpl[i] >= '0' && tmpl[i] <= '9') {
      flags.hasWidth = true;
      flags.width = flags.width * 10 + static_cast<std::size_t>(tmpl[i++] - '0');
    }
    // The template ended inside a verb. Values not used by then are still listed as surplus after
    // the loop.
    if (i >= tmpl.size()) {
      out += "%!(NOVERB)";
      break;
    }
    char verb = tmpl[i++];
    // A doubled percent sign prints one and uses up no value, hence the test before the values are
    // looked at.
    if (verb == '%') {
      out.push_back('%');
      continue;
    }
    // Parsing goes on after a missing value, so each further verb gets its own marker and the rest
    // of the text is kept.
    if (next == values.end()) {
      out += fmt::format("%!{}(MISSING)", verb);
      continue;
    }
    out += formatOne(verb, flags, *next++);
  }
  // Surplus values are listed with type and plain form. This is also how values passed with a code
  // that has no template still show up in the line.
  if (next != values.end()) {
    out += "%!(EXTRA ";
    for (auto it = next; it != values.end(); ++it) {
      if (it != next) out += ", ";
      out += it->TypeName() + "=" + it->Plain();
    }
    out += ")";
  }
  return out;
}

std::string MakeMsgArgs(MsgCode code, std::initializer_list<Arg> values) {
  // Returns before the list is touched, so code 0 pushes no older message out.
  if (code == 0) return {};
  std::string line = fmt::format("MSGCODE: {}, {}", code, FillTemplate(Template(code), values));
  // The entry holds its own copy of the line, as the entry is moved into the list while the line
  // goes back to the caller.
  detail::lastMsg last{.code = code, .text = line, .args = {}};
  last.args.reserve(values.size());
  for (const Arg& a : values) last.args.push_back(a.Plus());
  // Adding and trimming happen in one call under the list's lock, so other threads never see the
  // list above its limit between the two steps.
  detail::msgsStack().PushFrontBounded(std::move(last), kMaxRememberedMessages);
  return line;
}

namespace detail {

// The list is built on the first call, which C++ makes thread-safe, so code that runs during
// static initialisation can use it too.
Messages& msgsStack() {
  static Messages list;
  return list;
}

// A second name for the same list, not a second list: a change made through either is seen through
// both.
Messages& predStack() { return msgsStack(); }

}  // namespace detail
}  // namespace msg
