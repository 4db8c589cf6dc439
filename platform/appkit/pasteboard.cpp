#include "appkit/pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>

namespace pdx::appkit {

namespace {

// Our types travel as MIME types under one prefix; text also as text/plain.
constexpr const char* kMimePrefix = "application/x-pendralux-";

QString MimeOf(const std::string& type) {
  return QString::fromLatin1(kMimePrefix) + QString::fromStdString(type);
}

QMimeData* Current(bool create) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return nullptr;
  const QMimeData* data = cb->mimeData();
  if (!create) return const_cast<QMimeData*>(data);
  auto* copy = new QMimeData;
  if (data)
    for (const QString& f : data->formats()) copy->setData(f, data->data(f));
  return copy;
}

}  // namespace

Pasteboard& Pasteboard::General() {
  static Pasteboard general;
  return general;
}

int Pasteboard::ClearContents() {
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setMimeData(new QMimeData);
  return ++change_count_;
}

bool Pasteboard::SetData(const std::vector<std::uint8_t>& data, const std::string& type) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return false;
  QMimeData* mime = Current(true);
  const QByteArray bytes(reinterpret_cast<const char*>(data.data()),
                         static_cast<qsizetype>(data.size()));
  mime->setData(MimeOf(type), bytes);
  if (type == kPasteboardTypeString) mime->setText(QString::fromUtf8(bytes));
  cb->setMimeData(mime);
  ++change_count_;
  return true;
}

bool Pasteboard::SetString(const std::string& text, const std::string& type) {
  return SetData(std::vector<std::uint8_t>(text.begin(), text.end()), type);
}

std::optional<std::vector<std::uint8_t>> Pasteboard::DataForType(const std::string& type) const {
  const QMimeData* mime = Current(false);
  if (!mime) return std::nullopt;
  QByteArray bytes;
  if (mime->hasFormat(MimeOf(type)))
    bytes = mime->data(MimeOf(type));
  else if (type == kPasteboardTypeString && mime->hasText())
    bytes = mime->text().toUtf8();  // text from another program
  else
    return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::optional<std::string> Pasteboard::StringForType(const std::string& type) const {
  auto data = DataForType(type);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::vector<std::string> Pasteboard::Types() const {
  std::vector<std::string> out;
  const QMimeData* mime = Current(false);
  if (!mime) return out;
  const QString prefix = QString::fromLatin1(kMimePrefix);
  for (const QString& f : mime->formats())
    if (f.startsWith(prefix)) out.push_back(f.mid(prefix.size()).toStdString());
  if (mime->hasText() && std::find(out.begin(), out.end(), kPasteboardTypeString) == out.end())
    out.push_back(kPasteboardTypeString);
  return out;
}

}  // namespace pdx::appkit
