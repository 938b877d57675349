<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
    <context>
        <name>velmora::Form1</name>
        <message>
            <source>Не удалось открыть файл %1: нужен существующий файл *.txt, *.csv или *.tsv.</source>
            <translation>Cannot open the file %1: an existing *.txt, *.csv or *.tsv file is needed.</translation>
        </message>
        <message>
            <source>Подобрать функции по загруженным наблюдениям</source>
            <translation>Fit the functions to the loaded observations</translation>
        </message>
        <message>
            <source>Копировать</source>
            <translation>Copy</translation>
        </message>
        <message>
            <source>Выделить всё</source>
            <translation>Select all</translation>
        </message>
        <message>
            <source>В начало</source>
            <translation>Top</translation>
        </message>
        <message>
            <source>В конец</source>
            <translation>Bottom</translation>
        </message>
        <message>
            <source>Страница вверх</source>
            <translation>Page up</translation>
        </message>
        <message>
            <source>Страница вниз</source>
            <translation>Page down</translation>
        </message>
        <message>
            <source>Строка вверх</source>
            <translation>Line up</translation>
        </message>
        <message>
            <source>Строка вниз</source>
            <translation>Line down</translation>
        </message>
    </context>
    <context>
        <name>velmora::PeriodogramDialog</name>
        <message>
            <source>Период</source>
            <translation>Period</translation>
        </message>
        <message>
            <source>Отклонение</source>
            <translation>Deviation</translation>
        </message>
        <message>
            <source>Периодограмма не строится: загружен образец ошибки, а не наблюдения.</source>
            <translation>No periodogram: the error pattern is loaded, not observations.</translation>
        </message>
        <message>
            <source>Периодограмма не строится: у процесса %1 нет разброса значений, по которому можно судить об отклонении.</source>
            <translation>No periodogram: the values of process %1 do not vary, so no deviation can be judged against them.</translation>
        </message>
        <message>
            <source>Периодограмма не строится: у процессов %1 нет разброса значений, по которому можно судить об отклонении.</source>
            <translation>No periodogram: the values of processes %1 do not vary, so no deviation can be judged against them.</translation>
        </message>
        <message>
            <source>Периодограмма остатков после подбора частот: %1. Кружки — минимумы, синие линии — принятые частоты.</source>
            <translation>Periodogram of the residuals after fitting frequencies: %1. Circles: minima; blue lines: the accepted frequencies.</translation>
        </message>
        <message>
            <source>Периодограмма не строится: все наблюдения сделаны в одно время.</source>
            <translation>No periodogram: all observations were made at the same time.</translation>
        </message>
        <message>
            <source>Периодограмма</source>
            <translation>Periodogram</translation>
        </message>
        <message>
            <source>Общее относительное отклонение лучших функций при каждой частоте B. Кружки — минимумы.</source>
            <translation>The general relative deviation of the best functions at each frequency B. Circles mark the minima.</translation>
        </message>
        <message>
            <source>Синяя линия — подобранная частота.</source>
            <translation>The blue line marks the fitted frequency.</translation>
        </message>
        <message>
            <source>Штриховые линии — глубина, которой чистый шум достигает с вероятностью 0.1, 0.01 и 0.001.</source>
            <translation>The dashed lines mark the depths pure noise reaches with probability 0.1, 0.01 and 0.001.</translation>
        </message>
        <message>
            <source>Вероятность ложной тревоги:</source>
            <translation>False-alarm probability:</translation>
        </message>
        <message>
            <source>по формуле (гауссов шум)</source>
            <translation>from the formula (Gaussian noise)</translation>
        </message>
        <message>
            <source>по %1 перестановкам значений</source>
            <translation>from %1 permutations of the values</translation>
        </message>
        <message>
            <source>Самый глубокий минимум: вероятность ложной тревоги %1</source>
            <translation>The deepest minimum: false-alarm probability %1</translation>
        </message>
        <message>
            <source>Перестановки считаются…</source>
            <translation>The permutations are being worked out…</translation>
        </message>
        <message>
            <source>Подобранная частота B = %1, период %2</source>
            <translation>Fitted frequency B = %1, period %2</translation>
        </message>
        <message>
            <source>Минимумы, от самого низкого:</source>
            <translation>Minima, lowest first:</translation>
        </message>
    </context>
    <context>
        <name>velmora::WindowActions</name>
        <message>
            <source>Открыть...</source>
            <translation>Open...</translation>
        </message>
        <message>
            <source>Загрузить файл наблюдений, как двойной щелчок в списке файлов</source>
            <translation>Load an observation file, as a double-click in the file list does</translation>
        </message>
        <message>
            <source>Сохранить рисунок...</source>
            <translation>Save picture...</translation>
        </message>
        <message>
            <source>Сохранить график в файл PNG или SVG</source>
            <translation>Save the plot as a PNG or SVG file</translation>
        </message>
        <message>
            <source>Сохранить результат...</source>
            <translation>Save result...</translation>
        </message>
        <message>
            <source>Сохранить подобранные функции в файл JSON или CSV</source>
            <translation>Save the fitted functions as a JSON or CSV file</translation>
        </message>
        <message>
            <source>Копировать результат</source>
            <translation>Copy result</translation>
        </message>
        <message>
            <source>Скопировать текст под графиком в буфер обмена</source>
            <translation>Copy the text below the plot to the clipboard</translation>
        </message>
        <message>
            <source>Периодограмма</source>
            <translation>Periodogram</translation>
        </message>
        <message>
            <source>Отклонение лучших функций по частотам B и его минимумы</source>
            <translation>The deviation of the best functions over the frequencies B, and its minima</translation>
        </message>
        <message>
            <source>Фазовый график</source>
            <translation>Phase plot</translation>
        </message>
        <message>
            <source>Показать наблюдения, свёрнутые по подобранному периоду</source>
            <translation>Show the observations folded on the fitted period</translation>
        </message>
        <message>
            <source>Добавить частоту</source>
            <translation>Add a frequency</translation>
        </message>
        <message>
            <source>Найти в остатках ещё одну общую частоту и подобрать все частоты вместе</source>
            <translation>Find one more common frequency in the residuals and fit all frequencies together</translation>
        </message>
        <message>
            <source>Убрать частоту</source>
            <translation>Remove a frequency</translation>
        </message>
        <message>
            <source>Убрать последнюю добавленную частоту и подобрать остальные заново</source>
            <translation>Remove the frequency added last and fit the rest again</translation>
        </message>
        <message>
            <source>Ещё одна частота не найдена: в остатках нет минимума, который можно добавить.</source>
            <translation>No further frequency was found: the residuals offer no minimum to add.</translation>
        </message>
        <message>
            <source>О программе</source>
            <translation>About</translation>
        </message>
        <message>
            <source>Открыть файл наблюдений</source>
            <translation>Open an observation file</translation>
        </message>
        <message>
            <source>Файлы наблюдений и таблицы (*.txt *.csv *.tsv)</source>
            <translation>Observation files and tables (*.txt *.csv *.tsv)</translation>
        </message>
        <message>
            <source>Файл %1 не открыт: загружаются только файлы наблюдений с окончанием .txt и таблицы с окончанием .csv или .tsv.</source>
            <translation>%1 was not opened: only observation files ending in .txt and tables ending in .csv or .tsv are loaded.</translation>
        </message>
        <message>
            <source>Читать файлы целиком</source>
            <translation>Read files whole</translation>
        </message>
        <message>
            <source>Читать файлы наблюдений без ограничения в 10 процессов по 100 точек</source>
            <translation>Read observation files without the limit of 10 processes of 100 points</translation>
        </message>
        <message>
            <source>Рисунок PNG (*.png)</source>
            <translation>PNG picture (*.png)</translation>
        </message>
        <message>
            <source>Сохранить рисунок</source>
            <translation>Save picture</translation>
        </message>
        <message>
            <source>Рисунок SVG (*.svg)</source>
            <translation>SVG picture (*.svg)</translation>
        </message>
        <message>
            <source>Рисунок не сохранён в %1: %2</source>
            <translation>The picture was not saved to %1: %2</translation>
        </message>
        <message>
            <source>Результат JSON (*.json)</source>
            <translation>JSON result (*.json)</translation>
        </message>
        <message>
            <source>Сохранить результат</source>
            <translation>Save result</translation>
        </message>
        <message>
            <source>Таблица CSV (*.csv)</source>
            <translation>CSV table (*.csv)</translation>
        </message>
        <message>
            <source>Результат не сохранён в %1: %2</source>
            <translation>The result was not saved to %1: %2</translation>
        </message>
        <message>
            <source>О программе Velmora</source>
            <translation>About Velmora</translation>
        </message>
        <message>
            <source>Velmora, версия %1

Подбирает к наблюдениям одного или нескольких процессов функции F = M + A·sin(B·t + C): общую для всех частоту B, а для каждого процесса уровень M, амплитуду A и фазу C.

Файл наблюдений — простой текст (*.txt):
числа в строках чередуются: время, значение, время, значение...;
каждый блок строк — один процесс, блоки разделяются строками без чисел;
десятичная точка — «.», всё, кроме цифр, «-» и «.», разделяет числа.</source>
            <translation>Velmora, version %1

Fits functions F = M + A·sin(B·t + C) to the observations of one or more processes: one frequency B shared by all, and for each process a level M, an amplitude A and a phase C.

An observation file is plain text (*.txt):
the numbers on its lines alternate time, value, time, value...;
every block of lines is one process, blocks are separated by lines without numbers;
the decimal point is "."; anything but digits, "-" and "." separates numbers.</translation>
        </message>
    </context>
</TS>
