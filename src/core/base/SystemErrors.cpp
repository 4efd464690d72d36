/*
 * Maps an errno value to a fixed Russian phrase through one switch, with codes that mean the same
 * to the user sharing a phrase. The value is passed in, so the caller can save errno before other
 * calls overwrite it.
 */
#include "core/base/SystemErrors.h"

#include <cerrno>
#include <cstring>

namespace daduz {

std::string SystemErrors::Text(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return "нет доступа";
    case ENOENT: return "нет такого файла или папки";
    case ENOTDIR: return "часть пути — не папка";
    case EISDIR: return "это папка, а не файл";
    case EEXIST: return "файл уже есть";
    case ENOTEMPTY: return "папка не пуста";
    case ENOSPC: return "на диске нет места";
    case EDQUOT: return "исчерпана квота диска";
    case EROFS: return "диск только для чтения";
    // Linux gives ELOOP for a chain of too many links, and also when open with O_NOFOLLOW meets a
    // link, so the phrase names both.
    case ELOOP: return "ссылка вместо файла или слишком много ссылок";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENOMEM: return "не хватает памяти";
    case EIO: return "ошибка ввода-вывода";
    case EBUSY:
    case ETXTBSY: return "файл занят";
    case EXDEV: return "файл на другом диске";
    case EFBIG: return "файл слишком большой";
    // Output into a pipe whose reader has gone (a script's `| head`).
    case EPIPE: return "канал закрыт с другой стороны";
    // A FIFO nobody reads, opened for writing without waiting.
    case ENXIO: return "это не обычный файл или устройство недоступно";
    case ENODEV: return "нет такого устройства";
    // On Linux EWOULDBLOCK has the same value, so this label covers it too.
    case EAGAIN: return "занято другой программой или временно недоступно";
    case EINVAL: return "недопустимый аргумент";
    case ENOEXEC: return "файл не программа";
    default: return std::strerror(err);
    }
}

}  // namespace daduz
