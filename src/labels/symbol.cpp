/*
 * Turns a barcode string into bars and text lines measured in modules. EncodeSymbol picks the
 * symbology through ChooseSymbology, has libzint lay the symbol out as vectors, and copies those
 * into a Symbol, so the result holds no pointer into libzint's memory. Failures leave as
 * LabelError, with the barcode and symbology passed as named values wherever an encoding attempt
 * fails.
 */
#include "labels/symbol.h"

#include <zint.h>

#include <memory>
#include <string>

#include "labels/label_error.h"
#include "platform/text.h"
#include "suite/gtin.h"

namespace tolvane::labels {
namespace {

// libzint's vector output has two units to a module.
constexpr double kUnitsPerModule = 2;

// ZBarcode_Delete also frees the vector lists, so they stay readable until EncodeSymbol returns,
// and a throw on the way releases them too.
struct SymbolDeleter {
  void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

// The _CHK variants expect the check digit as part of the input and verify it instead of appending
// one. EAN-13 and EAN-8 share a constant because libzint tells them apart by length.
int ZintSymbology(Symbology symbology) {
  switch (symbology) {
    case Symbology::kEan13:
    case Symbology::kEan8: return BARCODE_EANX_CHK;
    case Symbology::kUpcA: return BARCODE_UPCA_CHK;
    case Symbology::kCode128: break;
  }
  return BARCODE_CODE128;
}

TextAlign AlignOf(int halign) {
  switch (halign) {
    case 1: return TextAlign::kLeft;
    case 2: return TextAlign::kRight;
    default: return TextAlign::kCenter;
  }
}

}  // namespace

const char* SymbologyName(Symbology symbology) {
  switch (symbology) {
    case Symbology::kEan13: return "EAN-13";
    case Symbology::kEan8: return "EAN-8";
    case Symbology::kUpcA: return "UPC-A";
    case Symbology::kCode128: break;
  }
  return "Code 128";
}

// The default branch is for a valid GTIN of another kind, such as GTIN-14.
Symbology ChooseSymbology(std::string_view barcode) {
  const GtinCheck check = CheckGtin(barcode);
  if (!check.valid) return Symbology::kCode128;
  switch (check.kind) {
    case GtinKind::kEan13: return Symbology::kEan13;
    case GtinKind::kEan8: return Symbology::kEan8;
    case GtinKind::kUpcA: return Symbology::kUpcA;
    default: return Symbology::kCode128;
  }
}

Symbol EncodeSymbol(std::string_view barcode, double bar_height) {
  if (barcode.empty()) throw LabelError("空条码无法打印");
  Symbol out;
  out.symbology = ChooseSymbology(barcode);
  std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
  if (!symbol) throw LabelError("编码条码时内存不足");
  symbol->symbology = ZintSymbology(out.symbology);
  symbol->input_mode = UNICODE_MODE;
  symbol->height = static_cast<float>(bar_height);
  // libzint adds quiet zones to EAN and UPC by itself, but to Code 128 only on request.
  if (out.symbology == Symbology::kCode128) symbol->output_options |= BARCODE_QUIET_ZONES;
  const std::string text(barcode);
  const char* symbology = SymbologyName(out.symbology);
  // Tested before libzint sees the text, so that the message can name the character. The position
  // counts characters from 1, not bytes: in "Aé中" the first two pass and 中 is reported as 3,
  // though it starts at the fourth byte.
  if (out.symbology == Symbology::kCode128) {
    std::size_t position = 0;
    for (char32_t c : DecodeUtf8(text)) {
      ++position;
      if (c <= 0xFF) continue;
      std::string character;
      AppendUtf8(character, c);
      throw LabelError("条码 {barcode} 无法打印为 {symbology}：第 {position} 个字符“{character}”不是 "
                       "Latin-1 字符",
                       {{"barcode", text},
                        {"symbology", symbology},
                        {"position", std::to_string(position)},
                        {"character", character}});
    }
  }
  const int status = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(text.data()),
      static_cast<int>(text.size()), 0);
  // Must come before the general test below, which would catch this status as well.
  if (status == ZINT_ERROR_TOO_LONG) {
    throw LabelError("条码 {barcode} 无法打印为 {symbology}：字符太多",
                     {{"barcode", text}, {"symbology", symbology}});
  }
  // Statuses below ZINT_ERROR are warnings and are accepted as long as there is a vector to read.
  if (status >= ZINT_ERROR || !symbol->vector) {
    // A reason this code cannot name: libzint's own words.
    std::string why = symbol->errtxt;
    // "Error 123: Bad data" has its colon at 9, so the text from 11 on, "Bad data", is kept.
    if (const std::size_t colon = why.find(": "); colon != std::string::npos) {
      why = why.substr(colon + 2);  // without libzint's error number
    }
    throw LabelError("条码 {barcode} 无法打印为 {symbology}：{reason}",
                     {{"barcode", text}, {"symbology", symbology}, {"reason", why}});
  }
  const zint_vector& vector = *symbol->vector;
  out.width = vector.width / kUnitsPerModule;
  out.height = vector.height / kUnitsPerModule;
  for (const zint_vector_rect* rect = vector.rectangles; rect; rect = rect->next) {
    out.bars.push_back({rect->x / kUnitsPerModule, rect->y / kUnitsPerModule,
                        rect->width / kUnitsPerModule, rect->height / kUnitsPerModule});
  }
  // x stays the anchor that halign names, so it must travel together with the align from AlignOf.
  for (const zint_vector_string* string = vector.strings; string; string = string->next) {
    DrawingText t;
    t.x = string->x / kUnitsPerModule;
    t.baseline = string->y / kUnitsPerModule;
    t.size = string->fsize / kUnitsPerModule;
    t.align = AlignOf(string->halign);
    t.max_width = string->width / kUnitsPerModule;
    t.text = reinterpret_cast<const char*>(string->text);
    out.texts.push_back(std::move(t));
  }
  return out;
}

}  // namespace tolvane::labels
