/*
 * Makes up people by drawing from fixed tables of names. All randomness comes from the caller's
 * generator, so the names depend on its state at the call, and each person advances it for
 * whatever is drawn next. For a Russian person the sex is drawn first and then decides the surname
 * ending, the first-name table and the patronymic form; a foreigner takes surname and name as
 * listed. Adding, removing or reordering table entries changes the people that a given seed
 * produces.
 */
#include "demonames.h"

#include <QRandomGenerator>
#include <QStringList>

namespace {
// Male forms; the female form adds "а" (or turns "-ий" into "-ая").
const char* const surnames[] = {
    "Иванов",     "Петров",      "Сидоров",   "Кузнецов",   "Смирнов",    "Попов",      "Васильев",
    "Соколов",    "Михайлов",    "Новиков",   "Фёдоров",    "Морозов",    "Волков",     "Алексеев",
    "Лебедев",    "Семёнов",     "Егоров",    "Павлов",     "Козлов",     "Степанов",   "Николаев",
    "Орлов",      "Андреев",     "Макаров",   "Никитин",    "Захаров",    "Зайцев",     "Соловьёв",
    "Борисов",    "Яковлев",     "Григорьев", "Романов",    "Воробьёв",   "Сергеев",    "Кузьмин",
    "Фролов",     "Александров", "Дмитриев",  "Королёв",    "Гусев",      "Киселёв",    "Ильин",
    "Максимов",   "Поляков",     "Сорокин",   "Виноградов", "Ковалёв",    "Белов",      "Медведев",
    "Антонов",    "Тарасов",     "Жуков",     "Баранов",    "Филиппов",   "Комаров",    "Давыдов",
    "Беляев",     "Герасимов",   "Богданов",  "Осипов",     "Сидоренков", "Матвеев",    "Титов",
    "Марков",     "Миронов",     "Крылов",    "Куликов",    "Карпов",     "Власов",     "Мельников",
    "Денисов",    "Гаврилов",    "Тихонов",   "Казаков",    "Афанасьев",  "Данилов",    "Савельев",
    "Тимофеев",   "Фомин",       "Чернов",    "Абрамов",    "Мартынов",   "Ефимов",     "Федотов",
    "Щербаков",   "Назаров",     "Калинин",   "Исаев",      "Чернышёв",   "Быков",      "Маслов",
    "Родионов",   "Коновалов",   "Лазарев",   "Воронин",    "Климов",     "Островский", "Вишневский",
    "Покровский", "Раевский"};
const char* const maleNames[] = {
    "Александр", "Алексей",    "Андрей",    "Антон",   "Артём",   "Борис",   "Вадим", "Валерий", "Виктор",
    "Владимир",  "Георгий",    "Денис",     "Дмитрий", "Евгений", "Егор",    "Иван",  "Игорь",   "Илья",
    "Кирилл",    "Константин", "Максим",    "Михаил",  "Никита",  "Николай", "Олег",  "Павел",   "Пётр",
    "Роман",     "Сергей",     "Станислав", "Степан",  "Тимофей", "Фёдор",   "Юрий",  "Ярослав"};
const char* const femaleNames[] = {
    "Александра", "Алина",  "Анастасия", "Анна",     "Валентина", "Вера",    "Виктория",
    "Галина",     "Дарья",  "Екатерина", "Елена",    "Елизавета", "Ирина",   "Ксения",
    "Лариса",     "Любовь", "Людмила",   "Марина",   "Мария",     "Надежда", "Наталья",
    "Нина",       "Ольга",  "Полина",    "Светлана", "София",     "Татьяна", "Юлия"};
// Patronymic stems with their male and female endings.
struct Patronymic
{
    const char* male;
    const char* female;
};
// Both forms sit in one row, so a single draw picks the patronymic and the sex merely picks the
// column.
const Patronymic patronymics[] = {
    {"Александрович", "Александровна"}, {"Алексеевич", "Алексеевна"}, {"Андреевич", "Андреевна"},
    {"Борисович", "Борисовна"},         {"Викторович", "Викторовна"}, {"Владимирович", "Владимировна"},
    {"Геннадьевич", "Геннадьевна"},     {"Дмитриевич", "Дмитриевна"}, {"Евгеньевич", "Евгеньевна"},
    {"Иванович", "Ивановна"},           {"Игоревич", "Игоревна"},     {"Константинович", "Константиновна"},
    {"Михайлович", "Михайловна"},       {"Николаевич", "Николаевна"}, {"Олегович", "Олеговна"},
    {"Павлович", "Павловна"},           {"Петрович", "Петровна"},     {"Романович", "Романовна"},
    {"Сергеевич", "Сергеевна"},         {"Юрьевич", "Юрьевна"},       {"Анатольевич", "Анатольевна"}};
// Surname and name are drawn separately from these two tables, so their rows need not correspond
// and the lengths may differ.
const char* const foreignSurnames[] = {"Ли", "Чжан", "Нгуен", "Мюллер", "Гарсия", "Рахимов", "Алиев", "Ким"};
const char* const foreignNames[] = {"Вэй", "Минь", "Томас", "Хуан", "Азиз", "Эльдар", "Сон", "Карлос"};

// The array is taken by reference so that N comes from its type: a table can grow without a count
// to update, and a bare pointer does not compile.
template <size_t N>
QString pick(QRandomGenerator& random, const char* const (&values)[N])
{
    // bounded(N) yields 0 to N - 1, which reaches the last entry and stays inside the table.
    return QString::fromUtf8(values[random.bounded(int(N))]);
}

// Covers the two kinds of ending found in the table: "Вишневский" loses two letters and becomes
// "Вишневская", "Иванов" becomes "Иванова". A surname that does not change for women, such as one
// in "-ко", would need a rule of its own here.
QString femaleSurname(const QString& male)
{
    if (male.endsWith(QStringLiteral("ий")))
        return male.chopped(2) + QStringLiteral("ая");
    return male + QStringLiteral("а");
}
} // namespace

// Makes four draws for either sex, in the order sex, surname, name, patronymic. Changing that
// order changes everybody generated afterwards from the same seed.
DemoNames::Person DemoNames::person(QRandomGenerator& random)
{
    Person person;
    person.female = random.bounded(2) == 1;
    const QString surname = pick(random, surnames);
    person.surname = person.female ? femaleSurname(surname) : surname;
    person.name = person.female ? pick(random, femaleNames) : pick(random, maleNames);
    const Patronymic& patronymic = patronymics[random.bounded(int(std::size(patronymics)))];
    person.patromic = QString::fromUtf8(person.female ? patronymic.female : patronymic.male);
    return person;
}

// Leaves female at false and the patronymic null. The seeder relies on the empty patronymic to
// give such a guest a foreign passport.
DemoNames::Person DemoNames::foreigner(QRandomGenerator& random)
{
    Person person;
    person.surname = pick(random, foreignSurnames);
    person.name = pick(random, foreignNames);
    return person;
}
