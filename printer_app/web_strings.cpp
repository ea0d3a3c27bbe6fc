/*
 * Builds the string tables for the printer's web pages and registers them with a PAPPL system, one
 * table for English and one for Russian. The fixed entries are literals in the .strings syntax,
 * while the footer is known only at run time, so it is escaped by Quoted and appended to the
 * Russian table as one more entry. AddWebStrings assembles both tables in static strings first and
 * hands their pointers to PAPPL last, since the text must not move after that. A phrase with no
 * entry is shown as its key, which for PAPPL's own phrases is the English text.
 */
#include "web_strings.h"

#include <string>

namespace rivarad::printer_app {
namespace {

// NeXTStep strings: "key" = "text"; PAPPL looks its web pages' words up by these keys (the
// English text of its own, "attribute" and "attribute.keyword" for the settings).
const char* const kEnglish =
    "\"code-page\" = \"Code page\";\n"
    "\"page-length\" = \"Page length (lines, 0 for continuous paper)\";\n"
    "\"setup-codes\" = \"Start codes (\\\\DDD for a code)\";\n"
    "\"code-page.cp437\" = \"437 (US, DOS)\";\n"
    "\"code-page.cp720\" = \"720 (Arabic)\";\n"
    "\"code-page.cp737\" = \"737 (Greek)\";\n"
    "\"code-page.cp775\" = \"775 (Baltic)\";\n"
    "\"code-page.cp850\" = \"850 (Western European)\";\n"
    "\"code-page.cp852\" = \"852 (Central European)\";\n"
    "\"code-page.cp857\" = \"857 (Turkish)\";\n"
    "\"code-page.cp862\" = \"862 (Hebrew)\";\n"
    "\"code-page.cp866\" = \"866 (Russian, DOS)\";\n";

// The first twelve keys are the same as in kEnglish, so a setting or code page added there needs
// its line here too. The other keys are PAPPL's own phrases and must match them character for
// character, including the final full stop, or the lookup misses and the English stays. A "%s" in
// a key stands for a value filled in later, so its translation keeps exactly one "%s" as well. The
// numbers in "job-state.3" to "job-state.9" are the IPP job-state values, from pending (3) to
// completed (9). Backslashes are escaped twice: four in this source are two in the table, and one
// on the page. Each entry ends with ";" and a line end, which lets AddWebStrings append another
// entry directly; a long entry split over source lines has them only after its last piece.
const char* const kRussian =
    "\"code-page\" = \"Кодовая страница\";\n"
    "\"page-length\" = \"Длина страницы (строк, 0 — рулон без разрывов)\";\n"
    "\"setup-codes\" = \"Коды принтера в начале (\\\\DDD — код)\";\n"
    "\"code-page.cp437\" = \"437 (США, DOS)\";\n"
    "\"code-page.cp720\" = \"720 (арабская)\";\n"
    "\"code-page.cp737\" = \"737 (греческая)\";\n"
    "\"code-page.cp775\" = \"775 (прибалтийская)\";\n"
    "\"code-page.cp850\" = \"850 (западноевропейская)\";\n"
    "\"code-page.cp852\" = \"852 (центральноевропейская)\";\n"
    "\"code-page.cp857\" = \"857 (турецкая)\";\n"
    "\"code-page.cp862\" = \"862 (иврит)\";\n"
    "\"code-page.cp866\" = \"866 (русская, DOS)\";\n"
    "\"Printers\" = \"Принтеры\";\n"
    "\"Printing Defaults\" = \"Параметры печати\";\n"
    "\"Media\" = \"Бумага\";\n"
    "\"Delete Printer\" = \"Удалить принтер\";\n"
    "\"Confirm Delete Printer\" = \"Подтвердить удаление принтера\";\n"
    "\"Jobs\" = \"Задания\";\n"
    "\"Job #\" = \"Задание №\";\n"
    "\"Cancel Job\" = \"Отменить задание\";\n"
    "\"Cancel All Jobs\" = \"Отменить все задания\";\n"
    "\"Confirm Cancel All\" = \"Подтвердить отмену всех\";\n"
    "\"Hold Job\" = \"Задержать задание\";\n"
    "\"Release Job\" = \"Возобновить задание\";\n"
    "\"Reprint Job\" = \"Напечатать снова\";\n"
    "\"Hold New Jobs\" = \"Задерживать новые задания\";\n"
    "\"Release Held New Jobs\" = \"Возобновить задержанные задания\";\n"
    "\"Pause Printing\" = \"Приостановить печать\";\n"
    "\"Resume Printing\" = \"Возобновить печать\";\n"
    "\"Print Test Page\" = \"Пробная страница\";\n"
    "\"Identify Printer\" = \"Найти принтер\";\n"
    "\"Network\" = \"Сеть\";\n"
    "\"Logs\" = \"Журнал\";\n"
    "\"View Logs\" = \"Журнал\";\n"
    "\"Security\" = \"Безопасность\";\n"
    "\"Status\" = \"Состояние\";\n"
    "\"Name\" = \"Имя\";\n"
    "\"Location\" = \"Расположение\";\n"
    "\"Organization\" = \"Организация\";\n"
    "\"Contact\" = \"Контакт\";\n"
    "\"Save Changes\" = \"Сохранить\";\n"
    "\"Changes saved.\" = \"Изменения сохранены.\";\n"
    "\"Add Printer\" = \"Добавить принтер\";\n"
    "\"Select Driver\" = \"Выберите драйвер\";\n"
    "\"Please enter a printer name.\" = \"Введите имя принтера.\";\n"
    "\"Please select a device.\" = \"Выберите устройство.\";\n"
    "\"Please select a driver.\" = \"Выберите драйвер.\";\n"
    "\"A printer with that name already exists.\" = \"Принтер с таким именем уже есть.\";\n"
    "\"Unable to use that driver.\" = \"Этот драйвер или это устройство нельзя использовать (см. "
    "журнал).\";\n"
    "\"Configuration\" = \"Настройка\";\n"
    "\"Version %s\" = \"Версия %s\";\n"
    "\"Not set\" = \"Не задано\";\n"
    "\"Auto\" = \"Авто\";\n"
    "\"Supplies\" = \"Расходные материалы\";\n"
    "\"Set as Default\" = \"Сделать принтером по умолчанию\";\n"
    "\"No jobs in history.\" = \"Заданий нет.\";\n"
    "\"Queued at %s\" = \"В очереди с %s\";\n"
    "\"Completed at %s\" = \"Завершено %s\";\n"
    "\"Started at %s\" = \"Начато %s\";\n"
    "\"Canceled at %s\" = \"Отменено %s\";\n"
    "\"Canceling\" = \"Отмена\";\n"
    "\"Unknown\" = \"Неизвестно\";\n"
    "\"Width\" = \"Ширина\";\n"
    "\"Other Settings\" = \"Другие параметры\";\n"
    "\"Log Level\" = \"Уровень журнала\";\n"
    "\"Job canceled.\" = \"Задание отменено.\";\n"
    "\"Job held.\" = \"Задание задержано.\";\n"
    "\"Job released.\" = \"Задание возобновлено.\";\n"
    "\"Printer identified.\" = \"Принтер найден.\";\n"
    "\"Printer paused.\" = \"Печать приостановлена.\";\n"
    "\"Printer pausing.\" = \"Печать приостанавливается.\";\n"
    "\"Printer resuming.\" = \"Печать возобновляется.\";\n"
    "\"Holding new jobs.\" = \"Новые задания задерживаются.\";\n"
    "\"Released held new jobs.\" = \"Задержанные задания возобновлены.\";\n"
    "\"Reprinted job.\" = \"Задание напечатано снова.\";\n"
    "\"Printer names must start with a letter or underscore and cannot contain special "
    "characters.\" = \"Имя принтера начинается с буквы или подчёркивания и не содержит специальных "
    "знаков.\";\n"
    "\"Admin Group\" = \"Группа администраторов\";\n"
    "\"Print Group\" = \"Группа печати\";\n"
    "\"Delete\" = \"Удалить\";\n"
    "\"copies\" = \"Число копий\";\n"
    "\"media\" = \"Бумага\";\n"
    "\"media-type\" = \"Тип бумаги\";\n"
    "\"media-source\" = \"Подача\";\n"
    "\"orientation-requested\" = \"Ориентация\";\n"
    "\"print-color-mode\" = \"Режим печати\";\n"
    "\"print-content-optimize\" = \"Оптимизация\";\n"
    "\"print-quality\" = \"Качество печати\";\n"
    "\"printer-resolution\" = \"Разрешение\";\n"
    "\"job-state.3\" = \"В очереди\";\n"
    "\"job-state.4\" = \"Задержано\";\n"
    "\"job-state.5\" = \"Печатается\";\n"
    "\"job-state.6\" = \"Остановлено\";\n"
    "\"job-state.7\" = \"Отменено\";\n"
    "\"job-state.8\" = \"Прервано\";\n"
    "\"job-state.9\" = \"Завершено\";\n"
    "\"printer-state-reasons.none\" = \"Готов.\";\n"
    "\"printer-state-reasons.offline\" = \"Не на связи.\";\n"
    "\"printer-state-reasons.media-empty\" = \"Нет бумаги.\";\n"
    "\"printer-state-reasons.media-jam\" = \"Замятие бумаги.\";\n"
    "\"printer-state-reasons.other\" = \"Смотрите принтер.\";\n";

// Turns any text into one quoted token of the .strings syntax, for use as a key or as a value. For
// example, the text say "hi" becomes "say \"hi\"", and an empty text becomes a pair of quotes. It
// works byte by byte, which is fine for Cyrillic in UTF-8: the bytes of a multibyte character are
// all 128 or above, so none of them can be taken for a quote, a backslash or a line end.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // A line end becomes two characters, a backslash and the letter n. The continue is needed
        // so that the raw line end is not added after them.
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        // Only the backslash is added here; the character itself follows through the common append
        // below. The backslash has to be escaped as well as the quote: a text ending in one would
        // otherwise escape the closing quote and run on into the next entry.
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// Call it once per process, before the system runs. The static strings are shared by all calls, so
// a second call would assign them again and could move or overwrite the text behind the pointers
// PAPPL was given the first time.
void AddWebStrings(pappl_system_t* system, const std::string& footer,
                   const std::string& russianFooter) {
    // PAPPL keeps pointers to the texts: they live as long as the program.
    static std::string english, russian;
    // The English table gets no footer entry, because the footer's key is already its English
    // text.
    english = kEnglish;
    // The whole English footer serves as the key, so it must be the same text, byte for byte, as
    // the footer the pages look up. With the footer "A" and the Russian one "Б" the added line is
    // "A" = "Б"; in the same form as the entries above it.
    russian = std::string(kRussian) + Quoted(footer) + " = " + Quoted(russianFooter) + ";\n";
    // c_str() is taken only now that both strings are complete: any later append could reallocate
    // the buffer and leave PAPPL with a dangling pointer. The two resource paths differ so that
    // each language has a resource of its own.
    papplSystemAddStringsData(system, "/rivarad-en.strings", "en", english.c_str());
    papplSystemAddStringsData(system, "/rivarad-ru.strings", "ru", russian.c_str());
}

}  // namespace rivarad::printer_app
