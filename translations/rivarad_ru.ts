<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>CodePage</name>
    <message>
        <source>Code page %1 is not one Rivarad has; choose one of %2</source>
        <translation>Кодовой страницы %1 в Rivarad нет; выберите одну из: %2</translation>
    </message>
    <message>
        <source>Code page %1 is not available</source>
        <translation>Кодовая страница %1 недоступна</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>%1 needs a value</source>
        <translation>для %1 нужно значение</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>неизвестный параметр %1</translation>
    </message>
    <message>
        <source>--pipe &quot;%1&quot; is no pipe name: give 1 to %2 letters, digits, &quot;_&quot;, &quot;-&quot; or &quot;.&quot;</source>
        <translation>--pipe &quot;%1&quot; — не имя канала: укажите от 1 до %2 латинских букв, цифр, &quot;_&quot;, &quot;-&quot; или &quot;.&quot;</translation>
    </message>
</context>
<context>
    <name>CupsPrinter</name>
    <message>
        <source>the print server cannot be reached (%1): %2; start the CUPS service (systemctl start cups) or name a server that runs in CUPS_SERVER</source>
        <translation>сервер печати недоступен (%1): %2; запустите службу CUPS (systemctl start cups) или укажите в CUPS_SERVER работающий сервер</translation>
    </message>
    <message>
        <source>printer &quot;%1&quot;: %2</source>
        <translation>принтер &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>the printer queue &quot;%1&quot; is stopped</source>
        <translation>очередь принтера &quot;%1&quot; остановлена</translation>
    </message>
    <message>
        <source>the printer queue &quot;%1&quot; rejects jobs</source>
        <translation>очередь принтера &quot;%1&quot; не принимает задания</translation>
    </message>
    <message>
        <source>unknown failure</source>
        <translation>неизвестная ошибка</translation>
    </message>
    <message>
        <source>there is no printer at all</source>
        <translation>принтеров нет вовсе</translation>
    </message>
    <message>
        <source>the printers there are: %1</source>
        <translation>имеющиеся принтеры: %1</translation>
    </message>
    <message>
        <source>%1 names no printer (&quot;%2&quot;; %3)</source>
        <translation>%1 называет несуществующий принтер (&quot;%2&quot;; %3)</translation>
    </message>
    <message>
        <source>there is no default printer: choose a printer on the page &quot;Page&quot; of the settings (rivarad-print -d PRINTER) or make one the default with lpoptions -d PRINTER</source>
        <translation>принтер по умолчанию не задан: выберите принтер на странице &quot;Страница&quot; дополнительных настроек (rivarad-print -d ПРИНТЕР) или сделайте принтер принтером по умолчанию командой lpoptions -d ПРИНТЕР</translation>
    </message>
    <message>
        <source>the printer &quot;%1&quot; is offline</source>
        <translation>принтер &quot;%1&quot; не в сети</translation>
    </message>
    <message>
        <source>printer &quot;%1&quot;: no such printer instance</source>
        <translation>принтер &quot;%1&quot;: такого экземпляра принтера нет</translation>
    </message>
    <message>
        <source>the print server %1 stopped answering: no answer for %2 s</source>
        <translation>сервер печати %1 перестал отвечать: нет ответа %2 с</translation>
    </message>
    <message>
        <source>the print server %1 stopped answering</source>
        <translation>сервер печати %1 перестал отвечать</translation>
    </message>
    <message>
        <source>there is no printer &quot;%1&quot; (%2); choose a printer on the page &quot;Page&quot; of the settings or with rivarad-print -d PRINTER</source>
        <translation>принтера &quot;%1&quot; нет (%2); выберите принтер на странице &quot;Страница&quot; дополнительных настроек или укажите его: rivarad-print -d ПРИНТЕР</translation>
    </message>
    <message>
        <source>the print server does not let the user %1 print on &quot;%2&quot; (%3)</source>
        <translation>сервер печати не разрешает пользователю %1 печатать на &quot;%2&quot; (%3)</translation>
    </message>
    <message>
        <source>the printer queue &quot;%1&quot; holds too many jobs</source>
        <translation>в очереди принтера &quot;%1&quot; слишком много заданий</translation>
    </message>
    <message>
        <source>the printer queue &quot;%1&quot; is full and no job has completed for %2 s</source>
        <translation>очередь принтера &quot;%1&quot; заполнена, и ни одно задание не завершилось за %2 с</translation>
    </message>
    <message>
        <source>Print cancelled before any line was sent to the printer</source>
        <translation>Печать прервана до отправки строк на принтер</translation>
    </message>
</context>
<context>
    <name>FieldCaption</name>
    <message>
        <source>The field &quot;%1&quot;: %2</source>
        <translation>Поле «%1»: %2</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>Print settings of the current sheet</source>
        <translation>Параметры печати текущего листа</translation>
    </message>
    <message>
        <source>Rivarad for Linux</source>
        <translation>Rivarad для Linux</translation>
    </message>
    <message>
        <source>Undo changes</source>
        <translation>Отменить изменения</translation>
    </message>
    <message>
        <source>Column letters</source>
        <translation>Буквенные обозначения столбцов</translation>
    </message>
    <message>
        <source>Rows that bound the page</source>
        <translation>Строки, ограничивающие страницу</translation>
    </message>
    <message>
        <source>&amp;Print</source>
        <translation>&amp;Печать</translation>
    </message>
    <message>
        <source>Pre&amp;view</source>
        <translation>Прос&amp;мотр</translation>
    </message>
    <message>
        <source>Sheet &amp;number</source>
        <translation>Порядковый &amp;номер листа</translation>
    </message>
    <message>
        <source>&amp;first column</source>
        <translation>первый &amp;столбец</translation>
    </message>
    <message>
        <source>&amp;last column</source>
        <translation>последний стол&amp;бец</translation>
    </message>
    <message>
        <source>first &amp;row</source>
        <translation>первая ст&amp;рока</translation>
    </message>
    <message>
        <source>las&amp;t row</source>
        <translation>последняя стро&amp;ка</translation>
    </message>
    <message>
        <source>first row of the table &amp;header</source>
        <translation>первая строка &amp;заголовка таблицы</translation>
    </message>
    <message>
        <source>&amp;More settings</source>
        <translation>&amp;Дополнительные настройки</translation>
    </message>
    <message>
        <source>File &amp;choice</source>
        <translation>&amp;Выбор файла</translation>
    </message>
    <message>
        <source>File already open and &amp;active</source>
        <translation>Файл уже открыт и &amp;активен</translation>
    </message>
    <message>
        <source>
The settings of this sheet were not saved.</source>
        <translation>
Настройки этого листа не сохранены.</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>Application Error</source>
        <translation>Application Error</translation>
    </message>
</context>
<context>
    <name>Office</name>
    <message>
        <source>The active sheet &quot;%1&quot; is a chart, not a sheet of cells: make a sheet of cells active and print again</source>
        <translation>Активный лист &quot;%1&quot; - диаграмма, а не лист с ячейками: сделайте активным лист с ячейками и напечатайте снова</translation>
    </message>
    <message>
        <source>Interface not supported</source>
        <translation>Интерфейс не поддерживается</translation>
    </message>
    <message>
        <source>The workbook was closed</source>
        <translation>Книга закрыта</translation>
    </message>
    <message>
        <source>not a spreadsheet file</source>
        <translation>это не файл электронной таблицы</translation>
    </message>
    <message>
        <source>LibreOffice cannot be used: cannot open the lock file %1: %2</source>
        <translation>LibreOffice недоступен: не удаётся открыть файл блокировки %1: %2</translation>
    </message>
    <message>
        <source>LibreOffice cannot be used: cannot lock %1: %2</source>
        <translation>LibreOffice недоступен: не удаётся заблокировать %1: %2</translation>
    </message>
    <message>
        <source>LibreOffice cannot be used: another Rivarad process has been starting or ending it for %1 s (%2)</source>
        <translation>LibreOffice недоступен: другой процесс Rivarad уже %1 с запускает или завершает его (%2)</translation>
    </message>
    <message>
        <source>The UNO runtime could not be started</source>
        <translation>Не удалось запустить среду UNO</translation>
    </message>
    <message>
        <source>LibreOffice cannot be started: soffice was not found</source>
        <translation>Не удаётся запустить LibreOffice: программа soffice не найдена</translation>
    </message>
    <message>
        <source>Not connected to LibreOffice</source>
        <translation>Нет соединения с LibreOffice</translation>
    </message>
    <message>
        <source>LibreOffice cannot be started: %1: %2</source>
        <translation>Не удаётся запустить LibreOffice: %1: %2</translation>
    </message>
    <message>
        <source>LibreOffice ended before it answered on the pipe &quot;%1&quot;</source>
        <translation>LibreOffice завершился, не ответив на канале &quot;%1&quot;</translation>
    </message>
    <message>
        <source>LibreOffice did not answer on the pipe &quot;%1&quot; within %2 s</source>
        <translation>LibreOffice не ответил на канале &quot;%1&quot; за %2 с</translation>
    </message>
    <message>
        <source>OLE error %1</source>
        <translation>Ошибка OLE %1</translation>
    </message>
    <message>
        <source>LibreOffice stopped answering: a call got no answer within %1 s</source>
        <translation>LibreOffice перестал отвечать: вызов не получил ответа за %1 с</translation>
    </message>
    <message>
        <source>LibreOffice ended during the print</source>
        <translation>LibreOffice завершился во время печати</translation>
    </message>
    <message>
        <source>LibreOffice gave another workbook</source>
        <translation>LibreOffice выдал другую книгу</translation>
    </message>
</context>
<context>
    <name>OfficeApp</name>
    <message>
        <source>while reading the rows of %1</source>
        <translation>при чтении строк %1</translation>
    </message>
    <message>
        <source>while loading %1</source>
        <translation>при загрузке %1</translation>
    </message>
    <message>
        <source>Cannot open %1: the file changed while it was being loaded</source>
        <translation>Не удаётся открыть %1: файл изменился во время загрузки</translation>
    </message>
    <message>
        <source>LibreOffice stopped answering %1: a call got no answer within %2 s</source>
        <translation>LibreOffice перестал отвечать %1: вызов не получил ответа за %2 с</translation>
    </message>
    <message>
        <source>Rivarad ended that office; the next print starts a new one</source>
        <translation>Rivarad завершил этот экземпляр LibreOffice; следующая печать запустит новый</translation>
    </message>
    <message>
        <source>It was not started by Rivarad and is left running</source>
        <translation>Он запущен не Rivarad и оставлен работать</translation>
    </message>
    <message>
        <source>The workbook %1 was closed during the print</source>
        <translation>Книга %1 была закрыта во время печати</translation>
    </message>
    <message>
        <source>LibreOffice ended %1</source>
        <translation>LibreOffice завершился %1</translation>
    </message>
    <message>
        <source>while connecting to print the active workbook</source>
        <translation>при подключении для печати активной книги</translation>
    </message>
    <message>
        <source>while connecting to print %1</source>
        <translation>при подключении для печати %1</translation>
    </message>
</context>
<context>
    <name>PageSetup</name>
    <message>
        <source>Code page &apos;%1&apos; is not one Rivarad has: give 0 for the locale&apos;s or one of %2</source>
        <translation>Кодовой страницы &apos;%1&apos; в Rivarad нет: укажите 0 (страница локали) или одну из: %2</translation>
    </message>
    <message>
        <source>Printer setup string &apos;%1&apos;: %2</source>
        <translation>Строка настройки принтера &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>characters other than Latin letters, digits and signs are written as a code \DDD</source>
        <translation>символы, кроме латинских букв, цифр и знаков, записываются кодом \DDD</translation>
    </message>
    <message>
        <source>\ needs the three digits of a decimal code</source>
        <translation>после \ нужны три цифры десятичного кода</translation>
    </message>
    <message>
        <source>code %1 is above 255</source>
        <translation>код %1 больше 255</translation>
    </message>
    <message>
        <source>code %1 cannot pass through the print file</source>
        <translation>код %1 нельзя передать через файл печати</translation>
    </message>
    <message>
        <source>Page length &apos;%1&apos; must be a whole number from 0 to %2</source>
        <translation>Длина страницы &apos;%1&apos; должна быть целым числом от 0 до %2</translation>
    </message>
    <message>
        <source>Repeated row &apos;%1&apos; must be a row number of the sheet, from 1</source>
        <translation>Повторяемая строка &apos;%1&apos; должна быть номером строки листа, от 1</translation>
    </message>
    <message>
        <source>Condensed SI (IBM: 17 cpi)</source>
        <translation>Сжатый шрифт SI (IBM: 17 cpi)</translation>
    </message>
    <message>
        <source>Epson: 10 cpi</source>
        <translation>Epson: 10 cpi</translation>
    </message>
    <message>
        <source>Epson: 12 cpi</source>
        <translation>Epson: 12 cpi</translation>
    </message>
    <message>
        <source>Epson: 12 cpi condensed</source>
        <translation>Epson: 12 cpi сжатый</translation>
    </message>
    <message>
        <source>Epson: 17 cpi</source>
        <translation>Epson: 17 cpi</translation>
    </message>
    <message>
        <source>Epson: draft</source>
        <translation>Epson: черновое качество</translation>
    </message>
    <message>
        <source>Epson: letter quality (LQ)</source>
        <translation>Epson: высокое качество (LQ)</translation>
    </message>
    <message>
        <source>IBM: 10 cpi</source>
        <translation>IBM: 10 cpi</translation>
    </message>
    <message>
        <source>IBM: 12 cpi</source>
        <translation>IBM: 12 cpi</translation>
    </message>
    <message>
        <source>IBM: draft</source>
        <translation>IBM: черновое качество</translation>
    </message>
    <message>
        <source>IBM: letter quality (LQ)</source>
        <translation>IBM: высокое качество (LQ)</translation>
    </message>
    <message>
        <source>No codes</source>
        <translation>Без кодов</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>UTF-8 text (*.txt)</source>
        <translation>Текст UTF-8 (*.txt)</translation>
    </message>
    <message>
        <source>Text in the printer&apos;s encoding (*.txt)</source>
        <translation>Текст в кодировке принтера (*.txt)</translation>
    </message>
    <message>
        <source>page %1</source>
        <translation>страница %1</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Просмотр</translation>
    </message>
    <message>
        <source>fits on both</source>
        <translation>помещается на обе</translation>
    </message>
    <message>
        <source>wide only</source>
        <translation>только на широкую</translation>
    </message>
    <message>
        <source>does not fit</source>
        <translation>не помещается</translation>
    </message>
    <message>
        <source>Lines: %1   Width: %2 characters   (narrow carriage %3, wide %4: %5)   Pages: %6</source>
        <translation>Строк: %1   Ширина: %2 символов   (узкая каретка %3, широкая %4: %5)   Страниц: %6</translation>
    </message>
    <message>
        <source>none</source>
        <translation>нет</translation>
    </message>
    <message>
        <source>Printer: %1   Start codes: %2</source>
        <translation>Принтер: %1   Коды в начале: %2</translation>
    </message>
    <message>
        <source>default</source>
        <translation>по умолчанию</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>(being laid out)</source>
        <translation>(строки ещё читаются)</translation>
    </message>
    <message>
        <source>(incomplete: the print stopped)</source>
        <translation>(неполный: печать прервана)</translation>
    </message>
    <message>
        <source>&amp;Save as...</source>
        <translation>&amp;Сохранить как...</translation>
    </message>
</context>
<context>
    <name>PrintCommand</name>
    <message numerus="yes">
        <source>%n character(s) are not in code page %1 and print as &quot;?&quot;</source>
        <translation>
            <numerusform>В кодовой странице %1 нет %n символа, он печатается как &quot;?&quot;</numerusform>
            <numerusform>В кодовой странице %1 нет %n символов, они печатаются как &quot;?&quot;</numerusform>
            <numerusform>В кодовой странице %1 нет %n символов, они печатаются как &quot;?&quot;</numerusform>
        </translation>
    </message>
    <message>
        <source>Print cancelled before any line was sent to the printer</source>
        <translation>Печать прервана до отправки строк на принтер</translation>
    </message>
    <message>
        <source>No active workbook</source>
        <translation>Нет активной книги</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>the active workbook</source>
        <translation>активная книга</translation>
    </message>
    <message>
        <source>there is not enough memory to lay out its rows</source>
        <translation>не хватает памяти, чтобы разложить её строки</translation>
    </message>
</context>
<context>
    <name>PrintFile</name>
    <message>
        <source>File not found</source>
        <translation>Файл не найден</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Недопустимое имя файла</translation>
    </message>
    <message>
        <source>Too many open files</source>
        <translation>Слишком много открытых файлов</translation>
    </message>
    <message>
        <source>File access denied</source>
        <translation>Доступ к файлу запрещён</translation>
    </message>
    <message>
        <source>Read beyond end of file</source>
        <translation>Чтение за концом файла</translation>
    </message>
    <message>
        <source>Disk full</source>
        <translation>Диск заполнен</translation>
    </message>
    <message>
        <source>Invalid numeric input</source>
        <translation>Недопустимый числовой ввод</translation>
    </message>
    <message>
        <source>I/O error %1</source>
        <translation>Ошибка ввода-вывода %1</translation>
    </message>
    <message>
        <source>Print cancelled after line %1 of %2</source>
        <translation>Печать прервана после строки %1 из %2</translation>
    </message>
    <message>
        <source>The printer queue is full: line %1 of %2 waits for room</source>
        <translation>Очередь принтера заполнена: строка %1 из %2 ждёт места</translation>
    </message>
    <message>
        <source>The printer did not accept line %1 of %2: %3</source>
        <translation>Принтер не принял строку %1 из %2: %3</translation>
    </message>
    <message>
        <source>The print file %1 cannot be created: %2</source>
        <translation>Файл печати %1 не удаётся создать: %2</translation>
    </message>
    <message>
        <source>The print file %1 could not be written: %2; the print file of the last print is kept as it was</source>
        <translation>Файл печати %1 не удалось записать: %2; файл прошлой печати сохранён без изменений</translation>
    </message>
    <message>
        <source>The print file %1 could not be written: %2</source>
        <translation>Файл печати %1 не удалось записать: %2</translation>
    </message>
    <message>
        <source>The print file %1 could not be read back: %2</source>
        <translation>Файл печати %1 не удалось прочитать: %2</translation>
    </message>
    <message>
        <source>The print file %1 could not be put in place: %2</source>
        <translation>Файл печати %1 не удалось поставить на место: %2</translation>
    </message>
    <message>
        <source>The text file %1 could not be written: %2</source>
        <translation>Текстовый файл %1 не удалось записать: %2</translation>
    </message>
</context>
<context>
    <name>PrintOptions</name>
    <message numerus="yes">
        <source>Imported %n profile(s) from %1</source>
        <translation>
            <numerusform>Импортирован %n профиль из %1</numerusform>
            <numerusform>Импортировано %n профиля из %1</numerusform>
            <numerusform>Импортировано %n профилей из %1</numerusform>
        </translation>
    </message>
    <message>
        <source>the encoding must be utf-8 or oem, not &apos;%1&apos;</source>
        <translation>кодировка должна быть utf-8 или oem, а не &apos;%1&apos;</translation>
    </message>
    <message>
        <source>give either --output or --stdout</source>
        <translation>укажите либо --output, либо --stdout</translation>
    </message>
    <message>
        <source>--encoding belongs to --output or --stdout</source>
        <translation>--encoding указывается вместе с --output или --stdout</translation>
    </message>
    <message>
        <source>the printer name is empty</source>
        <translation>имя принтера пусто</translation>
    </message>
    <message>
        <source>give either a workbook or --active</source>
        <translation>укажите либо книгу, либо --active</translation>
    </message>
    <message>
        <source>no workbook given</source>
        <translation>книга не указана</translation>
    </message>
    <message>
        <source>Cannot write to standard output: %1</source>
        <translation>Не удаётся писать в стандартный вывод: %1</translation>
    </message>
    <message>
        <source>Usage: rivarad-print [--sheet N] [--active] [-d PRINTER] [--output FILE | --stdout]
                     [--encoding utf-8|oem] [--codepage N] [--import FILE] [--pipe NAME]
                     [--keep-office SECONDS] [WORKBOOK...]
       rivarad-print [--pipe NAME] --end-office
</source>
        <translation>Использование: rivarad-print [--sheet N] [--active] [-d ПРИНТЕР] [--output ФАЙЛ | --stdout]
                     [--encoding utf-8|oem] [--codepage N] [--import ФАЙЛ] [--pipe ИМЯ]
                     [--keep-office СЕКУНДЫ] [КНИГА...]
       rivarad-print [--pipe ИМЯ] --end-office
</translation>
    </message>
    <message>
        <source>Prints the active sheet of WORKBOOK as raw DOS text on the printer of the profile (the
default CUPS printer unless the profile names one), with the stored layout profile of a
sheet number, exactly as the print button of the rivarad window does. WORKBOOK is handed
to the office as the template of a new workbook, with the values stored in it; a .csv or
.txt file is read as UTF-8 when it is valid UTF-8, else in the locale&apos;s ANSI code page, its
fields separated by &quot;,&quot;, &quot;;&quot; or TAB as its first lines show.
A file that cannot be opened (missing, a folder, empty, protected by a password, no
spreadsheet) ends the print with a message naming it.

Several WORKBOOKs are printed one after the other on one office, each a print of its own
(its start codes, its lines, its paper feeds and ~/ToPrint.txt after it), all with the
same options; with --output the file holds the prints one after the other. A workbook
whose print fails is named on standard error with the reason, and the run goes on with
the next one.

  --sheet N      use the stored profile of sheet number N (1 to 99, default 1); a number
                 without a stored profile uses the start-up defaults. The profile is read,
                 never written.
  --active       print the workbook that is active in the running office instead of a file
  -d, --printer PRINTER
                 send the jobs to the CUPS destination PRINTER, whatever printer the profile
                 names (as lp -d)
  --output FILE  write the lines as a text file FILE instead of printing: without the
                 printer&apos;s start codes and paper feeds, a form feed at the start of every
                 page after the first; in UTF-8 with LF line ends unless --encoding oem
  --stdout       write the bytes that would reach the printer to standard output, job after
                 job, instead of printing (for a preview or a pipe); with --encoding, the
                 text file of --output instead
  --encoding utf-8|oem
                 the text file&apos;s encoding: utf-8 (the default of --output), or oem, the
                 printer&apos;s code page with CR LF line ends
  --codepage N   print in the OEM code page N (437, 720, 737, 775, 850, 852, 857, 862 or
                 866) whatever the profile or the printer chooses; 0 is the locale&apos;s
  --import FILE  first take the profiles of a file exported by the Windows registry editor
                 into the settings, and say how many profiles it held; without WORKBOOK or
                 --active nothing is printed
  --pipe NAME    reach the office on the pipe NAME instead of &quot;rivarad&quot; (an office
                 started here then listens on NAME)
  --keep-office SECONDS
                 keep a headless office that rivarad started for SECONDS after the last
                 print (default 120, or RIVARAD_KEEP_OFFICE; 0 ends it with the last
                 print), so that the next print of a script finds it running
  --end-office   end the headless office kept on the pipe now (once no print uses it)
  --help         show this text
  --version      show the version

The office is LibreOffice Calc, reached on its pipe or started (headless when
there is no display). An office started headless by rivarad stays for the keep time
after the last rivarad process that used it, then ends by itself; it never ends during a
print, and it ends with the user&apos;s login (when XDG_RUNTIME_DIR goes, or without it, when
the login session ends). One the user started is never ended.
With --stdout the bytes go out as the print makes them: a print that fails on the way
may leave part of its lines on standard output (and the exit status is 1).
The print file is ~/ToPrint.txt; the settings are $XDG_CONFIG_HOME/Rudev/Rivarad.reg.
Numbers follow the locale (LC_ALL, LC_NUMERIC, LANG). The code page is the profile&apos;s,
else the one a Rivarad printer application behind the printer is set to, else the
locale&apos;s (LC_ALL, LC_CTYPE, LANG). Characters the code page lacks print as &quot;?&quot;, and
their count is said on standard error.
A profile&apos;s page length, repeated rows and start codes are set on the page &quot;Page&quot;
of the window&apos;s settings dialog; see the README for the page rule.

Every line goes to the printer queue as a job of its own. While the queue is full the
print waits as long as the queue&apos;s jobs complete, and says so once on standard error; at
the first line the queue does not take, nothing more is sent.

Exit status: 0 when every line reached the printer queue; 1 when a print failed, with
the message the window would show on standard error (which line stopped it, and why);
2 for a wrong command line; 129, 130 or 143 when SIGHUP, SIGINT or SIGTERM ended the run
(between two lines, never within one; the workbooks after it are not printed).
</source>
        <translation>Печатает активный лист КНИГИ простым текстом DOS на принтере профиля (принтере CUPS по
умолчанию, если профиль не называет другой) по сохранённому профилю разметки порядкового
номера листа, в точности как кнопка печати окна rivarad. КНИГА передаётся офису как
шаблон новой книги, с сохранёнными в ней значениями; файл .csv или .txt читается как
UTF-8, если это правильный UTF-8, иначе в кодовой странице ANSI локали, а его поля
разделены &quot;,&quot;, &quot;;&quot; или TAB, как показывают его первые строки.
Файл, который не открывается (нет такого, папка, пустой, защищён паролем, не таблица),
завершает печать сообщением, которое его называет.

Несколько КНИГ печатаются одна за другой в одном офисе, каждая своей печатью (свои
начальные коды, свои строки, свой прогон бумаги и ~/ToPrint.txt после неё), все с одними
и теми же параметрами; с --output файл содержит печати одну за другой. Книга, печать
которой не удалась, называется в стандартном потоке ошибок с причиной, и печать
продолжается со следующей.

  --sheet N      взять сохранённый профиль листа с порядковым номером N (от 1 до 99, по
                 умолчанию 1); номер без сохранённого профиля берёт начальные значения.
                 Профиль читается и никогда не записывается.
  --active       печатать книгу, активную в запущенном офисе, а не файл
  -d, --printer ПРИНТЕР
                 отправлять задания на назначение CUPS ПРИНТЕР, какой бы принтер ни
                 называл профиль (как lp -d)
  --output ФАЙЛ  записать строки в текстовый файл ФАЙЛ вместо печати: без начальных
                 кодов принтера и прогона бумаги, с переводом формата в начале каждой
                 страницы после первой; в UTF-8 с концами строк LF, если нет --encoding oem
  --stdout       писать байты, которые получил бы принтер, в стандартный вывод, задание за
                 заданием, вместо печати (для просмотра или конвейера); с --encoding -
                 текстовый файл --output
  --encoding utf-8|oem
                 кодировка текстового файла: utf-8 (по умолчанию для --output) или oem,
                 кодовая страница принтера с концами строк CR LF
  --codepage N   печатать в кодовой странице OEM N (437, 720, 737, 775, 850, 852, 857, 862
                 или 866), какую бы ни выбрали профиль или принтер; 0 - страница локали
  --import ФАЙЛ  сначала взять в настройки профили из файла, выгруженного редактором
                 реестра Windows, и сказать, сколько профилей в нём было; без КНИГИ или
                 --active ничего не печатается
  --pipe ИМЯ     связываться с офисом по каналу ИМЯ вместо &quot;rivarad&quot; (офис, запущенный
                 здесь, тогда слушает на ИМЕНИ)
  --keep-office СЕКУНДЫ
                 оставлять офис без окон, запущенный rivarad, на СЕКУНДЫ после последней
                 печати (по умолчанию 120 или RIVARAD_KEEP_OFFICE; 0 завершает его с
                 последней печатью), чтобы следующая печать сценария застала его запущенным
  --end-office   завершить офис без окон, оставленный на канале, сейчас (как только его не
                 использует ни одна печать)
  --help         показать этот текст
  --version      показать версию

Офис - LibreOffice Calc, с которым связываются по его каналу или запускают (без окон,
если нет дисплея). Офис, запущенный rivarad без окон, остаётся на время хранения после
последнего процесса rivarad, который им пользовался, и затем завершается сам; он никогда не
завершается во время печати и завершается с выходом пользователя из системы (когда исчезает
XDG_RUNTIME_DIR, а без него - когда завершается сеанс входа). Офис, запущенный
пользователем, не завершается никогда.
С --stdout байты уходят по мере того, как печать их создаёт: печать, не удавшаяся на
полпути, может оставить часть своих строк в стандартном выводе (и код завершения 1).
Файл печати - ~/ToPrint.txt; настройки - $XDG_CONFIG_HOME/Rudev/Rivarad.reg.
Числа следуют локали (LC_ALL, LC_NUMERIC, LANG). Кодовая страница - страница профиля,
иначе та, что задана в принтерном приложении Rivarad за принтером, иначе страница локали
(LC_ALL, LC_CTYPE, LANG). Символы, которых нет в кодовой странице, печатаются как &quot;?&quot;,
а их число сообщается в стандартный поток ошибок.
Длина страницы, повторяемые строки и начальные коды профиля задаются на странице
&quot;Страница&quot; диалога настроек окна; правило страниц описано в README.

Каждая строка уходит в очередь принтера отдельным заданием. Пока очередь заполнена,
печать ждёт, пока выполняются задания очереди, и один раз сообщает об этом в стандартный
поток ошибок; после первой строки, которую очередь не приняла, больше ничего не
отправляется.

Код завершения: 0, когда каждая строка попала в очередь принтера; 1, когда печать не
удалась, с сообщением окна в стандартном потоке ошибок (какая строка её остановила и
почему); 2 при неверной командной строке; 129, 130 или 143, когда печать завершили
SIGHUP, SIGINT или SIGTERM (между двумя строками, никогда внутри строки; следующие
книги не печатаются).
</translation>
    </message>
    <message>
        <source>%1 must be a number of seconds from 0 to %2, not &apos;%3&apos;</source>
        <translation>%1 должно быть числом секунд от 0 до %2, а не &apos;%3&apos;</translation>
    </message>
    <message>
        <source>--end-office ends the office kept after earlier prints and prints nothing; --keep-office 0 ends it with a print</source>
        <translation>--end-office завершает офис, оставленный после прежних печатей, и ничего не печатает; --keep-office 0 завершает его вместе с печатью</translation>
    </message>
    <message>
        <source>rivarad-print: the office on the pipe &quot;%1&quot; is printing for another rivarad process; it ends when that print ends</source>
        <translation>rivarad-print: офис на канале &quot;%1&quot; печатает для другого процесса rivarad; он завершится, когда закончится та печать</translation>
    </message>
</context>
<context>
    <name>PrintProgress</name>
    <message>
        <source>Print</source>
        <translation>Печать</translation>
    </message>
    <message>
        <source>Workbook %1 of %2: %3</source>
        <translation>Книга %1 из %2: %3</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Отмена</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Просмотр</translation>
    </message>
    <message>
        <source>Sheet rows read: %1 of %2</source>
        <translation>Строк листа прочитано: %1 из %2</translation>
    </message>
    <message>
        <source>Sheet rows read: %1 of %2
Lines sent to the printer: %3 of %4</source>
        <translation>Строк листа прочитано: %1 из %2
Строк отправлено на принтер: %3 из %4</translation>
    </message>
</context>
<context>
    <name>PrinterAppJobs</name>
    <message>
        <source>cannot lock the state folder %1: %2</source>
        <translation>не удаётся заблокировать папку состояния %1: %2</translation>
    </message>
    <message>
        <source>the state folder %1 is in use by another rivarad-printer-app, process %2; stop it first or give this one a folder of its own with -o state-directory=FOLDER</source>
        <translation>папку состояния %1 уже использует другой rivarad-printer-app, процесс %2; сначала остановите его или задайте этому свою папку: -o state-directory=ПАПКА</translation>
    </message>
    <message>
        <source>cannot write the state file %1</source>
        <translation>не удаётся записать файл состояния %1</translation>
    </message>
</context>
<context>
    <name>PrinterApp</name>
    <message>
        <source>Usage: rivarad-printer-app SUB-COMMAND [OPTIONS] [FILE]
The printer application for dot-matrix printers (Epson ESC/P, IBM Proprinter): a
driverless IPP Everywhere printer that prints raw jobs unchanged and text in the
printer&apos;s code page.

Sub-commands:
  server            Run the server (as the service does).
  add PRINTER       Add a printer (-m DRIVER -v DEVICE-URI).
  modify            Change a printer (-d PRINTER, -o NAME=VALUE).
  delete            Delete a printer (-d PRINTER).
  printers          List the printers.
  devices           List the devices.
  drivers           List the drivers (epson-escp, ibm-proprinter).
  autoadd           Add the USB printers that speak ESC/P or the Proprinter codes.
  submit FILE       Print a file (-d PRINTER).
  jobs, cancel      List, cancel jobs (-d PRINTER, -j JOB-ID, -a).
  status, shutdown  Show the server&apos;s state, end it.

Options:
  -d PRINTER        The printer.
  -m DRIVER         The driver: epson-escp or ibm-proprinter.
  -v DEVICE-URI     The device: usb://..., socket://HOST[:PORT],
                    chardev:///dev/usb/lpN or chardev:///dev/lpN.
  -u URI            The server (ipp://HOST:PORT/ipp/system, or through a socket
                    ipp://%2FPATH%2FTO%2Fsocket/ipp/system).
  -o NAME=VALUE     An option; of the printer: code-page (cp437 ... cp866),
                    page-length (0 to 255), setup-codes (\DDD for a code).

Server options (-o NAME=VALUE):
  listen=ADDRESS[,ADDRESS...]  Where to listen (127.0.0.1,::1 by default).
  server-port=PORT             The port (8632 for the service).
  admin-group=GROUP            The administrators (lpadmin by default).
  auth-service=SERVICE         Their passwords&apos; PAM service
                               (rivarad-printer-app by default).
  server-socket=PATH           The command line&apos;s socket.
  state-directory=DIR          The printers and their settings.
  log-file=FILE, log-level=LEVEL  The log (- for the standard error).

Administration over the network needs the password of a member of the admin
group, beyond the loopback over TLS; the socket is for root and that group.
</source>
        <translation>Использование: rivarad-printer-app ПОДКОМАНДА [ПАРАМЕТРЫ] [ФАЙЛ]
Приложение печати для матричных принтеров (Epson ESC/P, IBM Proprinter): принтер
IPP Everywhere без драйвера, печатает задания raw без изменений, а текст — в кодовой
странице принтера.

Подкоманды:
  server            Запустить сервер (как это делает служба).
  add ПРИНТЕР       Добавить принтер (-m ДРАЙВЕР -v URI-УСТРОЙСТВА).
  modify            Изменить принтер (-d ПРИНТЕР, -o ИМЯ=ЗНАЧЕНИЕ).
  delete            Удалить принтер (-d ПРИНТЕР).
  printers          Показать принтеры.
  devices           Показать устройства.
  drivers           Показать драйверы (epson-escp, ibm-proprinter).
  autoadd           Добавить принтеры USB, понимающие коды ESC/P или Proprinter.
  submit ФАЙЛ       Напечатать файл (-d ПРИНТЕР).
  jobs, cancel      Показать, отменить задания (-d ПРИНТЕР, -j НОМЕР, -a).
  status, shutdown  Показать состояние сервера, остановить его.

Параметры:
  -d ПРИНТЕР        Принтер.
  -m ДРАЙВЕР        Драйвер: epson-escp или ibm-proprinter.
  -v URI-УСТРОЙСТВА Устройство: usb://..., socket://УЗЕЛ[:ПОРТ],
                    chardev:///dev/usb/lpN или chardev:///dev/lpN.
  -u URI            Сервер (ipp://УЗЕЛ:ПОРТ/ipp/system или через сокет
                    ipp://%2FПУТЬ%2FК%2Fsocket/ipp/system).
  -o ИМЯ=ЗНАЧЕНИЕ   Параметр; принтера: code-page (cp437 ... cp866),
                    page-length (от 0 до 255), setup-codes (\DDD — код).

Параметры сервера (-o ИМЯ=ЗНАЧЕНИЕ):
  listen=АДРЕС[,АДРЕС...]      Где принимать соединения (по умолчанию 127.0.0.1,::1).
  server-port=ПОРТ             Порт (8632 у службы).
  admin-group=ГРУППА           Администраторы (по умолчанию lpadmin).
  auth-service=СЛУЖБА          Служба PAM для их паролей
                               (по умолчанию rivarad-printer-app).
  server-socket=ПУТЬ           Сокет командной строки.
  state-directory=КАТАЛОГ      Принтеры и их параметры.
  log-file=ФАЙЛ, log-level=УРОВЕНЬ  Журнал (- — стандартный поток ошибок).

Администрирование по сети требует пароля участника группы администраторов, за
пределами loopback — только через TLS; сокет — для root и этой группы.
</translation>
    </message>
    <message>
        <source>The device &apos;%1&apos; is refused: a character device is /dev/usb/lpN or /dev/lpN (chardev:///dev/usb/lp0)</source>
        <translation>Устройство &apos;%1&apos; отклонено: символьное устройство — это /dev/usb/lpN или /dev/lpN (chardev:///dev/usb/lp0)</translation>
    </message>
    <message>
        <source>The device &apos;%1&apos; is refused: files are no printers; use chardev:///dev/usb/lpN or chardev:///dev/lpN for a printer behind a device node</source>
        <translation>Устройство &apos;%1&apos; отклонено: файл — не принтер; для принтера за узлом устройства укажите chardev:///dev/usb/lpN или chardev:///dev/lpN</translation>
    </message>
    <message>
        <source>The device &apos;%1&apos; is refused: a printer is usb://..., socket://HOST[:PORT] or chardev:///dev/usb/lpN (or /dev/lpN)</source>
        <translation>Устройство &apos;%1&apos; отклонено: принтер — это usb://..., socket://УЗЕЛ[:ПОРТ] или chardev:///dev/usb/lpN (или /dev/lpN)</translation>
    </message>
    <message>
        <source>Network discovery is off (avahi-daemon is not running): only local printers are listed, and the printers are not on DNS-SD.</source>
        <translation>Поиск принтеров в сети выключен (avahi-daemon не запущен): видны только местные принтеры, и принтеров нет в DNS-SD.</translation>
    </message>
    <message>
        <source>server-options=no-tls is refused when listening beyond the loopback: passwords would cross the network unencrypted</source>
        <translation>server-options=no-tls недопустим, когда соединения принимаются не только через loopback: пароли шли бы по сети незашифрованными</translation>
    </message>
    <message>
        <source>The listen option names no address: &apos;%1&apos;</source>
        <translation>Параметр listen не называет ни одного адреса: &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>&apos;%1&apos; is not a valid integer value</source>
        <translation>&apos;%1&apos; — не целое число</translation>
    </message>
    <message>
        <source>the sheet number &apos;%1&apos; is no integer</source>
        <translation>номер листа &apos;%1&apos; — не целое число</translation>
    </message>
    <message>
        <source>the sheet number must lie between 1 and 99</source>
        <translation>номер листа должен быть от 1 до 99</translation>
    </message>
</context>
<context>
    <name>Registry</name>
    <message>
        <source>Invalid data type for &apos;%1&apos;</source>
        <translation>Недопустимый тип данных для &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Failed to get data for &apos;%1&apos;</source>
        <translation>Не удалось прочитать данные &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%1&apos;</source>
        <translation>Не удалось записать данные &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Failed to set data for &apos;%1&apos; in %2: %3</source>
        <translation>Не удалось записать данные &apos;%1&apos; в %2: %3</translation>
    </message>
    <message>
        <source>The settings file %1 belongs to another user: Rivarad leaves it as it is and works with the settings in it without saving</source>
        <translation>Файл настроек %1 принадлежит другому пользователю: Rivarad оставляет его как есть и работает с его настройками, не сохраняя их</translation>
    </message>
    <message>
        <source>The settings file %1 is read-only: Rivarad leaves it as it is and works with the settings in it without saving</source>
        <translation>Файл настроек %1 доступен только для чтения: Rivarad оставляет его как есть и работает с его настройками, не сохраняя их</translation>
    </message>
    <message>
        <source>The folder of the settings file %1 may not be written to: Rivarad leaves the file as it is and works with the settings in it without saving</source>
        <translation>В папку файла настроек %1 запись запрещена: Rivarad оставляет файл как есть и работает с его настройками, не сохраняя их</translation>
    </message>
</context>
<context>
    <name>RegistryFile</name>
    <message>
        <source>invalid UTF-8 text</source>
        <translation>недопустимый текст UTF-8</translation>
    </message>
    <message>
        <source>value outside of a key</source>
        <translation>значение вне раздела</translation>
    </message>
    <message>
        <source>key line without closing bracket</source>
        <translation>строка раздела без закрывающей скобки</translation>
    </message>
    <message>
        <source>deleting a key is not supported</source>
        <translation>удаление раздела не поддерживается</translation>
    </message>
    <message>
        <source>invalid key path</source>
        <translation>недопустимый путь раздела</translation>
    </message>
    <message>
        <source>value line must begin with a quoted name or @</source>
        <translation>строка значения должна начинаться с имени в кавычках или с @</translation>
    </message>
    <message>
        <source>&apos;=&apos; expected after the value name</source>
        <translation>после имени значения нужен &apos;=&apos;</translation>
    </message>
    <message>
        <source>invalid escape in a quoted text</source>
        <translation>недопустимая escape-последовательность в тексте в кавычках</translation>
    </message>
    <message>
        <source>quoted text without closing quote</source>
        <translation>текст в кавычках без закрывающей кавычки</translation>
    </message>
    <message>
        <source>value data missing</source>
        <translation>нет данных значения</translation>
    </message>
    <message>
        <source>text after the closing quote</source>
        <translation>текст после закрывающей кавычки</translation>
    </message>
    <message>
        <source>deleting a value is not supported</source>
        <translation>удаление значения не поддерживается</translation>
    </message>
    <message>
        <source>unknown value data</source>
        <translation>неизвестные данные значения</translation>
    </message>
    <message>
        <source>dword needs one to eight hex digits</source>
        <translation>для dword нужно от одной до восьми шестнадцатеричных цифр</translation>
    </message>
    <message>
        <source>invalid hex digit in a dword</source>
        <translation>недопустимая шестнадцатеричная цифра в dword</translation>
    </message>
    <message>
        <source>invalid hex(type)</source>
        <translation>недопустимый hex(тип)</translation>
    </message>
    <message>
        <source>&apos;:&apos; expected after hex</source>
        <translation>после hex нужно &apos;:&apos;</translation>
    </message>
    <message>
        <source>continued line at the end of the file</source>
        <translation>продолжение строки в конце файла</translation>
    </message>
    <message>
        <source>invalid hex byte</source>
        <translation>недопустимый шестнадцатеричный байт</translation>
    </message>
    <message>
        <source>&apos;,&apos; expected between hex bytes</source>
        <translation>между шестнадцатеричными байтами нужна &apos;,&apos;</translation>
    </message>
    <message>
        <source>hex byte expected after &apos;,&apos;</source>
        <translation>после &apos;,&apos; нужен шестнадцатеричный байт</translation>
    </message>
    <message>
        <source>Cannot create &apos;%1&apos;: %2</source>
        <translation>Не удаётся создать &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Cannot read &apos;%1&apos;: %2</source>
        <translation>Не удаётся прочитать &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Cannot write &apos;%1&apos;: %2</source>
        <translation>Не удаётся записать &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Cannot sync &apos;%1&apos;</source>
        <translation>Не удаётся сохранить на диск &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Cannot write &apos;%1&apos;</source>
        <translation>Не удаётся записать &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Cannot replace &apos;%1&apos;: %2</source>
        <translation>Не удаётся заменить &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>%1: line %2: %3</source>
        <translation>%1: строка %2: %3</translation>
    </message>
    <message>
        <source>Cannot open &apos;%1&apos;: %2</source>
        <translation>Не удаётся открыть &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Cannot lock &apos;%1&apos;: %2</source>
        <translation>Не удаётся заблокировать &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Cannot read &apos;%1&apos;</source>
        <translation>Не удаётся прочитать &apos;%1&apos;</translation>
    </message>
    <message>
        <source>process %1</source>
        <translation>процессом %1</translation>
    </message>
    <message>
        <source>process %1 (%2)</source>
        <translation>процессом %1 (%2)</translation>
    </message>
    <message>
        <source>another program</source>
        <translation>другой программой</translation>
    </message>
    <message>
        <source>The wait for the lock of %1 was cancelled</source>
        <translation>Ожидание блокировки %1 прервано</translation>
    </message>
    <message>
        <source>The settings file %1 has been locked for more than %2 s by %3 (the lock %4); close that program or try again</source>
        <translation>Файл настроек %1 заблокирован дольше %2 с %3 (блокировка %4); закройте эту программу или повторите попытку</translation>
    </message>
    <message>
        <source>the file ends in the middle of this line: it was cut short</source>
        <translation>файл обрывается посреди этой строки: он обрезан</translation>
    </message>
</context>
<context>
    <name>RegistryImport</name>
    <message>
        <source>Cannot import %1: it is a folder</source>
        <translation>Невозможно импортировать %1: это папка</translation>
    </message>
    <message>
        <source>Cannot import %1: the file is empty</source>
        <translation>Невозможно импортировать %1: файл пуст</translation>
    </message>
    <message>
        <source>The import of %1 was interrupted; the settings were left unchanged</source>
        <translation>Импорт %1 прерван; настройки не изменены</translation>
    </message>
    <message>
        <source>Cannot import %1: it is no file (a FIFO, a device or a socket); export the settings into a file and import that</source>
        <translation>Не удаётся импортировать %1: это не файл (канал FIFO, устройство или сокет); экспортируйте настройки в файл и импортируйте его</translation>
    </message>
</context>
<context>
    <name>RowLayout</name>
    <message>
        <source>The line of row %1 is longer than %2 characters</source>
        <translation>Строка листа %1 длиннее %2 символов</translation>
    </message>
    <message numerus="yes">
        <source>The repeated rows (%1) leave no room on a page of %n lines</source>
        <translation>
            <numerusform>Повторяемые строки (%1) не оставляют места на странице длиной в %n строку</numerusform>
            <numerusform>Повторяемые строки (%1) не оставляют места на странице длиной в %n строки</numerusform>
            <numerusform>Повторяемые строки (%1) не оставляют места на странице длиной в %n строк</numerusform>
        </translation>
    </message>
    <message>
        <source>Column width %1 (&apos;%2&apos;) brings the column widths to more than %3 characters</source>
        <translation>Ширина столбца %1 (&apos;%2&apos;): сумма ширин столбцов превышает %3 символов</translation>
    </message>
    <message>
        <source>The last column %1 lies past the last column of the sheet, %2: set the last column to %2 or one before it</source>
        <translation>Последний столбец %1 лежит за последним столбцом листа, %2: задайте последним столбцом %2 или один из столбцов перед ним</translation>
    </message>
    <message>
        <source>The last row %1 lies past the last row of the sheet, %2: set the last row to %2 or one before it</source>
        <translation>Последняя строка %1 лежит за последней строкой листа, %2: задайте последней строкой %2 или одну из строк перед ней</translation>
    </message>
    <message>
        <source>The repeated row %1 lies past the last row of the sheet, %2: remove it on the page &quot;Page&quot; of the settings</source>
        <translation>Повторяемая строка %1 лежит за последней строкой листа, %2: удалите её на странице &quot;Страница&quot; дополнительных настроек</translation>
    </message>
    <message>
        <source>Column width %1: %2</source>
        <translation>Ширина столбца %1: %2</translation>
    </message>
    <message>
        <source>Separator %1: %2</source>
        <translation>Разделитель %1: %2</translation>
    </message>
    <message>
        <source>Blank line %1: %2</source>
        <translation>Пропуск %1: %2</translation>
    </message>
    <message>
        <source>Decimal places %1: %2</source>
        <translation>Округление %1: %2</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>The printer&apos;s own or the locale&apos;s</source>
        <translation>Принтера или локали</translation>
    </message>
    <message>
        <source>437 United States</source>
        <translation>437 США</translation>
    </message>
    <message>
        <source>720 Arabic</source>
        <translation>720 арабская</translation>
    </message>
    <message>
        <source>737 Greek</source>
        <translation>737 греческая</translation>
    </message>
    <message>
        <source>775 Baltic</source>
        <translation>775 балтийская</translation>
    </message>
    <message>
        <source>850 Western European</source>
        <translation>850 западноевропейская</translation>
    </message>
    <message>
        <source>852 Central European</source>
        <translation>852 центральноевропейская</translation>
    </message>
    <message>
        <source>857 Turkish</source>
        <translation>857 турецкая</translation>
    </message>
    <message>
        <source>862 Hebrew</source>
        <translation>862 иврит</translation>
    </message>
    <message>
        <source>866 Cyrillic</source>
        <translation>866 кириллица</translation>
    </message>
    <message>
        <source>No columns selected!</source>
        <translation>Не выделены столбцы!</translation>
    </message>
    <message>
        <source>Nothing selected!</source>
        <translation>Ничего не выделено!</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Own codes</source>
        <translation>Свои коды</translation>
    </message>
    <message>
        <source>More settings</source>
        <translation>Дополнительные настройки</translation>
    </message>
    <message>
        <source>Codes \DDD (three decimal digits) and plain characters, for example \027M\015</source>
        <translation>Коды \DDD (три десятичные цифры) и обычные символы, например \027M\015</translation>
    </message>
    <message>
        <source>&amp;Column width</source>
        <translation>&amp;Ширина столбца</translation>
    </message>
    <message>
        <source>Column &amp;width in characters</source>
        <translation>Ширина столбца &amp;в символах</translation>
    </message>
    <message>
        <source>&amp;Separators</source>
        <translation>&amp;Разделители</translation>
    </message>
    <message>
        <source>Ro&amp;w before which a separator goes</source>
        <translation>Строка, перед &amp;которой ставится разделитель</translation>
    </message>
    <message>
        <source>&amp;Blanks</source>
        <translation>&amp;Пропуски</translation>
    </message>
    <message>
        <source>Ro&amp;w before which a blank line stays</source>
        <translation>Строка, перед &amp;которой остается пропуск</translation>
    </message>
    <message>
        <source>&amp;Rounding</source>
        <translation>&amp;Округления</translation>
    </message>
    <message>
        <source>N&amp;umber of decimal places</source>
        <translation>&amp;Число десятичных знаков</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Ca&amp;ncel</source>
        <translation>От&amp;мена</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Добавить</translation>
    </message>
    <message>
        <source>R&amp;emove</source>
        <translation>&amp;Удалить</translation>
    </message>
    <message>
        <source>Se&amp;t</source>
        <translation>&amp;Задать</translation>
    </message>
    <message>
        <source>&amp;Page</source>
        <translation>&amp;Страница</translation>
    </message>
    <message>
        <source>&amp;Lines per page (0 - no pages)</source>
        <translation>Строк на стран&amp;ице (0 - без разбивки)</translation>
    </message>
    <message>
        <source>Repeat ro&amp;ws on every page</source>
        <translation>Повторять строки на &amp;каждой странице</translation>
    </message>
    <message>
        <source>Printer co&amp;des at the start of a print</source>
        <translation>Коды принтера в &amp;начале печати</translation>
    </message>
    <message>
        <source>Pr&amp;inter</source>
        <translation>Прин&amp;тер</translation>
    </message>
    <message>
        <source>Printer&apos;s code pa&amp;ge</source>
        <translation>Кодо&amp;вая страница принтера</translation>
    </message>
</context>
<context>
    <name>WindowOptions</name>
    <message>
        <source>Usage: rivarad [--sheet N] [--active] [--pipe NAME] [FILE]
</source>
        <translation>Использование: rivarad [--sheet N] [--active] [--pipe ИМЯ] [ФАЙЛ]
</translation>
    </message>
    <message>
        <source>Opens the rivarad window, which prints a range of the active sheet of a workbook as raw
DOS text on the printer of the profile (the default CUPS printer unless the profile names
one), with the stored layout profile of a sheet number.

  FILE         choose FILE in the window&apos;s file choice: its directory is shown and its
               name stands in the file name edit, ready for &quot;Print&quot;. A FILE that does
               not exist still opens the window, which says so.
  --sheet N    start with the profile of sheet number N (1 to 99, default 1)
  --active     tick &quot;File already open and active&quot;: print the workbook that is active in
               the running office (the office&apos;s Tools menu entry starts rivarad so)
  --pipe NAME  reach the office on the pipe NAME instead of &quot;rivarad&quot;
  --help       show this text
  --version    show the version

The office is LibreOffice Calc, reached on its pipe or started. The settings are
$XDG_CONFIG_HOME/Rudev/Rivarad.reg, the print file ~/ToPrint.txt. Printing without a
window: rivarad-print --help.
</source>
        <translation>Открывает окно rivarad, которое печатает диапазон активного листа книги простым текстом
DOS на принтере профиля (принтере CUPS по умолчанию, если профиль не называет другой) по
сохранённому профилю разметки порядкового номера листа.

  ФАЙЛ         выбрать ФАЙЛ в выборе файла окна: показывается его папка, а его имя стоит
               в поле имени файла, готовое к &quot;Печать&quot;. Если ФАЙЛА нет, окно всё равно
               открывается и сообщает об этом.
  --sheet N    начать с профиля листа с порядковым номером N (от 1 до 99, по умолчанию 1)
  --active     отметить &quot;Файл уже открыт и активен&quot;: печатать книгу, активную в
               запущенном офисе (так rivarad запускается из меню офиса Сервис)
  --pipe ИМЯ   связываться с офисом по каналу ИМЯ вместо &quot;rivarad&quot;
  --help       показать этот текст
  --version    показать версию

Офис - LibreOffice Calc, с которым связываются по его каналу или запускают. Настройки
хранятся в $XDG_CONFIG_HOME/Rudev/Rivarad.reg, файл печати - ~/ToPrint.txt. Печать без
окна: rivarad-print --help.
</translation>
    </message>
    <message>
        <source>only one file can be chosen</source>
        <translation>можно выбрать только один файл</translation>
    </message>
    <message>
        <source>rivarad: no display to open the window on (DISPLAY=%1): start rivarad on a desktop, or print without a window with rivarad-print (rivarad-print --help)</source>
        <translation>rivarad: нет экрана, на котором открыть окно (DISPLAY=%1): запустите rivarad на рабочем столе или печатайте без окна программой rivarad-print (rivarad-print --help)</translation>
    </message>
</context>
<context>
    <name>WindowServer</name>
    <message>
        <source>rivarad: the folder %1 is not private to you (it must be your own folder, not a link, that nobody else may enter), so the window opens no socket there and every start opens a window of its own: remove it, or set XDG_RUNTIME_DIR to a private folder</source>
        <translation>rivarad: папка %1 не только ваша (это должна быть ваша собственная папка, не ссылка, в которую никто другой не может войти), поэтому окно не открывает в ней сокет и каждый запуск открывает своё окно: удалите её или укажите в XDG_RUNTIME_DIR свою закрытую папку</translation>
    </message>
</context>
<context>
    <name>Workbook</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>Не удаётся открыть %1: %2</translation>
    </message>
    <message>
        <source>the workbook is protected by a password</source>
        <translation>книга защищена паролем</translation>
    </message>
    <message>
        <source>there is no such file</source>
        <translation>такого файла нет</translation>
    </message>
    <message>
        <source>the file cannot be read (%1)</source>
        <translation>файл не читается (%1)</translation>
    </message>
    <message>
        <source>it is a folder, not a workbook file</source>
        <translation>это папка, а не файл книги</translation>
    </message>
    <message>
        <source>it is no regular file</source>
        <translation>это не обычный файл</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>файл пуст</translation>
    </message>
</context>
<context>
    <name>rivarad::PreviewWindow</name>
    <message>
        <source>Printed lines</source>
        <translation>Строки печати</translation>
    </message>
</context>
<context>
    <name>rivarad::TMainForm</name>
    <message>
        <source>Workbook files</source>
        <translation>Файлы книг</translation>
    </message>
    <message>
        <source>Folders</source>
        <translation>Папки</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>Имя файла</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>Диск</translation>
    </message>
    <message>
        <source>To be printed: %1, sheet %2</source>
        <translation>Будет напечатано: %1, лист %2</translation>
    </message>
    <message>
        <source>No workbook is open</source>
        <translation>Нет открытой книги</translation>
    </message>
    <message>
        <source>No workbook is chosen: choose a file in the file list or type its name, or tick &quot;%1&quot;</source>
        <translation>Книга не выбрана: выберите файл в списке файлов или введите его имя либо отметьте «%1»</translation>
    </message>
    <message>
        <source>%1 of %2 workbooks printed; not printed:</source>
        <translation>Напечатано книг: %1 из %2; не напечатаны:</translation>
    </message>
</context>
<context>
    <name>rivarad::TPSettings</name>
    <message>
        <source>Column widths</source>
        <translation>Ширины столбцов</translation>
    </message>
    <message>
        <source>Rows with a separator before them</source>
        <translation>Строки с разделителем перед ними</translation>
    </message>
    <message>
        <source>Rows with a blank line before them</source>
        <translation>Строки с пропуском перед ними</translation>
    </message>
    <message>
        <source>Decimal places of the columns</source>
        <translation>Десятичные знаки столбцов</translation>
    </message>
    <message>
        <source>Repeated rows</source>
        <translation>Повторяемые строки</translation>
    </message>
    <message>
        <source>Printer codes</source>
        <translation>Коды принтера</translation>
    </message>
    <message>
        <source>%1, item %2: %3</source>
        <translation>%1, элемент %2: %3</translation>
    </message>
</context>
<context>
    <name>ProfileStore</name>
    <message>
        <source>Cannot put the settings file %1 aside as %2: %3</source>
        <translation>Не удаётся отложить файл настроек %1 под именем %2: %3</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>Work with the defaults</source>
        <translation>Работать с настройками по умолчанию</translation>
    </message>
    <message>
        <source>Start afresh</source>
        <translation>Начать заново</translation>
    </message>
    <message>
        <source>What you change in the settings now is not saved.</source>
        <translation>Изменения настроек сейчас не сохраняются.</translation>
    </message>
    <message>
        <source>Rivarad works with the default settings and leaves the file as it is until you mend it; what you change now is not saved. Starting afresh keeps the damaged file beside the new one.</source>
        <translation>Rivarad работает с настройками по умолчанию и не трогает файл, пока вы его не исправите; изменения сейчас не сохраняются. При новом начале повреждённый файл остаётся рядом с новым.</translation>
    </message>
</context>
</TS>
