#include "app/shell/StartupErrorForm.h"

#include <string>

namespace daduz {

StartupErrorForm StartupErrorForm::For(std::string_view code, std::string_view detail) {
    if (code == "ALREADY_RUNNING") {
        return {true,
                "Daduz Dorvane",
                "Daduz Dorvane уже открыта",
                "Продолжите работу в открытом окне программы.",
                "info-outline",
                "Accent",
                false};
    }
    if (code == "COPY_UNREACHABLE") {
        return {true,
                "Daduz Dorvane",
                "Daduz Dorvane уже открыта, но недоступна",
                "Открытая копия программы не принимает запросы. Продолжите работу в её окне; "
                "причина записана в журнал запуска.",
                "info-outline",
                "Accent",
                false};
    }
    if (code == "INTERFACE_ICON_DAMAGED") {
        return {false,
                "Daduz Dorvane — ошибка запуска",
                "Повреждён значок интерфейса «" + std::string(detail) + "»",
                "Установите программу заново и запустите её снова.",
                "validation-error",
                "ErrorIcon",
                true};
    }
    // The detail names the resource file and what is wrong with it.
    if (code == "TEMPLATE_RESOURCE_DAMAGED") {
        return {false,
                "Daduz Dorvane — ошибка запуска",
                "Повреждён ресурс шаблонов",
                std::string(detail) + ". Установите программу заново и запустите её снова.",
                "validation-error",
                "ErrorIcon",
                true};
    }
    // The detail names the file or folder and says what stands there.
    if (code == "INTERFACE_ICON_UNREADABLE" || code == "INTERFACE_ICONS_UNREADABLE") {
        return {false,
                "Daduz Dorvane — ошибка запуска",
                code == "INTERFACE_ICON_UNREADABLE" ? "Не удалось прочитать значок интерфейса"
                                                    : "Не удалось прочитать папку значков интерфейса",
                std::string(detail) + ". Установите программу заново и запустите её снова.",
                "validation-error",
                "ErrorIcon",
                true};
    }
    // The data reached through a link (a home folder that is one, a linked folder inside
    // the data folder): the disk's free space is not what to check.
    if (code == "SYMLINK_REFUSED") {
        return {false,
                "Daduz Dorvane — ошибка запуска",
                "Не удалось открыть данные программы",
                "Путь к данным программы проходит через символическую ссылку" +
                    (detail.empty() ? std::string() : ": " + std::string(detail)) +
                    ". Программа не открывает данные через ссылки: замените ссылку папкой, на "
                    "которую она ведёт, или укажите эту папку в переменной XDG_DATA_HOME, и "
                    "запустите программу снова.",
                "validation-error",
                "ErrorIcon",
                true};
    }
    return {false,
            "Daduz Dorvane — ошибка запуска",
            "Не удалось открыть данные программы",
            "Проверьте свободное место на диске и запустите программу снова.",
            "validation-error",
            "ErrorIcon",
            true};
}

}  // namespace daduz
