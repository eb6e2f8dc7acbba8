// The language tables of the library's texts, compiled in: one JSON object per language, UTF-8.
#include "online/LocalisedTexts.h"

namespace orvanta::app
{
namespace
{
// The opening brace follows the raw-string delimiter directly, so the JSON has no leading newline,
// and quotes or backslashes inside need no C++ escaping. This table and the German one hold ten
// keys, the others eight: app.update.now and app.update.remind_later occur only in these two.
// {Version} is a marker to be kept letter for letter, not a word to translate.
constexpr std::string_view kEnglish = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Check for Updates",
"CUBRA_MID_ORVANTA_SUPPORT": "Contact Support",
"CUBRA_MID_INET_MARKETPLACE": "Orvanta Software Deals",
"CUBRA_MID_INET_MORE_DOWNLOADS": "More Downloads",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Service Settings",
"app.update.available.title": "Update Available",
"app.update.available.message": "Version {Version} is available. Do you want to update now?",
"app.update.current.message": "Your version {Version} is the latest.",
"app.update.now": "Update Now",
"app.update.remind_later": "Remind Me Later"
})json";

// Has the same ten keys as the English table, so a key found there is found here too. The wording
// addresses the user informally (du, deine), and a new text should keep that form.
constexpr std::string_view kGerman = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Nach Updates suchen",
"CUBRA_MID_ORVANTA_SUPPORT": "Support kontaktieren",
"CUBRA_MID_INET_MARKETPLACE": "Orvanta Software-Angebote",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Weitere Downloads",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Service-Einstellungen",
"app.update.available.title": "Update verfügbar",
"app.update.available.message": "Version {Version} ist verfügbar. Möchtest du jetzt aktualisieren?",
"app.update.current.message": "Deine Version {Version} ist die neueste.",
"app.update.now": "Jetzt aktualisieren",
"app.update.remind_later": "Später erinnern"
})json";

// Holds eight keys: a reader of this table finds no entry for app.update.now or
// app.update.remind_later and has to be ready for that. The current-version message is the last
// member here and so carries no trailing comma, which strict JSON would reject.
constexpr std::string_view kDanish = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Søg efter opdateringer",
"CUBRA_MID_ORVANTA_SUPPORT": "Kontakt support",
"CUBRA_MID_INET_MARKETPLACE": "Orvanta softwaretilbud",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Flere downloads",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Tjenesteindstillinger",
"app.update.available.title": "Opdatering tilgængelig",
"app.update.available.message": "Version {Version} er tilgængelig. Vil du opdatere nu?",
"app.update.current.message": "Din version {Version} er den nyeste."
})json";

// The semicolon that ends the update question is the Greek question mark. It sits inside the JSON
// string and separates nothing, so it must not be removed as stray punctuation.
constexpr std::string_view kGreek = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Έλεγχος για ενημερώσεις",
"CUBRA_MID_ORVANTA_SUPPORT": "Επικοινωνία με την υποστήριξη",
"CUBRA_MID_INET_MARKETPLACE": "Προσφορές λογισμικού Orvanta",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Περισσότερες λήψεις",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Ρυθμίσεις υπηρεσίας",
"app.update.available.title": "Διαθέσιμη ενημέρωση",
"app.update.available.message": "Η έκδοση {Version} είναι διαθέσιμη. Θέλετε να ενημερώσετε τώρα;",
"app.update.current.message": "Η έκδοσή σας {Version} είναι η πιο πρόσφατη."
})json";

// The space before the question mark is French typography, not a slip, and the user is addressed
// formally. Accented letters are stored as they are, not as JSON escapes, so the source has to
// stay UTF-8.
constexpr std::string_view kFrench = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Rechercher des mises à jour",
"CUBRA_MID_ORVANTA_SUPPORT": "Contacter le support",
"CUBRA_MID_INET_MARKETPLACE": "Offres logicielles Orvanta",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Plus de téléchargements",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Paramètres du service",
"app.update.available.title": "Mise à jour disponible",
"app.update.available.message": "La version {Version} est disponible. Voulez-vous mettre à jour maintenant ?",
"app.update.current.message": "Votre version {Version} est la plus récente."
})json";

// The user is addressed informally (Vuoi, La tua), unlike in the French table. {Version} stands
// inside the sentence in both messages, so the text put in for it needs no punctuation of its own.
constexpr std::string_view kItalian = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Cerca aggiornamenti",
"CUBRA_MID_ORVANTA_SUPPORT": "Contatta il supporto",
"CUBRA_MID_INET_MARKETPLACE": "Offerte software Orvanta",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Altri download",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Impostazioni del servizio",
"app.update.available.title": "Aggiornamento disponibile",
"app.update.available.message": "La versione {Version} è disponibile. Vuoi aggiornare ora?",
"app.update.current.message": "La tua versione {Version} è la più recente."
})json";

// Close to the Danish table but not interchangeable with it: the settings entry is
// Tjenesteinnstillinger here and Tjenesteindstillinger there.
constexpr std::string_view kNorwegian = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Se etter oppdateringer",
"CUBRA_MID_ORVANTA_SUPPORT": "Kontakt kundestøtte",
"CUBRA_MID_INET_MARKETPLACE": "Orvanta programvaretilbud",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Flere nedlastinger",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Tjenesteinnstillinger",
"app.update.available.title": "Oppdatering tilgjengelig",
"app.update.available.message": "Versjon {Version} er tilgjengelig. Vil du oppdatere nå?",
"app.update.current.message": "Din versjon {Version} er den nyeste."
})json";

// In "Versie {Version}" only the word before the marker is translated; the braces and the English
// name inside them stay as in the other tables.
constexpr std::string_view kDutch = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Controleren op updates",
"CUBRA_MID_ORVANTA_SUPPORT": "Contact met ondersteuning",
"CUBRA_MID_INET_MARKETPLACE": "Orvanta software-aanbiedingen",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Meer downloads",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Service-instellingen",
"app.update.available.title": "Update beschikbaar",
"app.update.available.message": "Versie {Version} is beschikbaar. Wil je nu bijwerken?",
"app.update.current.message": "Je versie {Version} is de nieuwste."
})json";

// The adjectives agree with the feminine noun Wersja (dostępna, najnowsza), not with the number
// put in for {Version}, so the noun has to stay when a text is reworded.
constexpr std::string_view kPolish = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Sprawdź aktualizacje",
"CUBRA_MID_ORVANTA_SUPPORT": "Kontakt z pomocą techniczną",
"CUBRA_MID_INET_MARKETPLACE": "Oferty oprogramowania Orvanta",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Więcej do pobrania",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Ustawienia usługi",
"app.update.available.title": "Dostępna aktualizacja",
"app.update.available.message": "Wersja {Version} jest dostępna. Czy chcesz zaktualizować teraz?",
"app.update.current.message": "Twoja wersja {Version} jest najnowsza."
})json";

// Letters such as ă and ț take two bytes each in UTF-8, so the size of this view counts bytes and
// is larger than the number of characters.
constexpr std::string_view kRomanian = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Caută actualizări",
"CUBRA_MID_ORVANTA_SUPPORT": "Contactează asistența",
"CUBRA_MID_INET_MARKETPLACE": "Oferte software Orvanta",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Mai multe descărcări",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Setări serviciu",
"app.update.available.title": "Actualizare disponibilă",
"app.update.available.message": "Versiunea {Version} este disponibilă. Vrei să actualizezi acum?",
"app.update.current.message": "Versiunea ta {Version} este cea mai recentă."
})json";

// Here the marker closes the first sentence of the update message: with 2.0 put in, the full stop
// that follows belongs to the sentence, not to the version.
constexpr std::string_view kRussian = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Проверить обновления",
"CUBRA_MID_ORVANTA_SUPPORT": "Связаться с поддержкой",
"CUBRA_MID_INET_MARKETPLACE": "Предложения Orvanta Software",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Другие загрузки",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Настройки службы",
"app.update.available.title": "Доступно обновление",
"app.update.available.message": "Доступна версия {Version}. Обновить сейчас?",
"app.update.current.message": "Ваша версия {Version} самая новая."
})json";

// The user is addressed formally (Chcete, Vaša), where the Polish table says Twoja.
constexpr std::string_view kSlovak = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Vyhľadať aktualizácie",
"CUBRA_MID_ORVANTA_SUPPORT": "Kontaktovať podporu",
"CUBRA_MID_INET_MARKETPLACE": "Softvérové ponuky Orvanta",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Ďalšie na stiahnutie",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Nastavenia služby",
"app.update.available.title": "Dostupná aktualizácia",
"app.update.available.message": "Verzia {Version} je dostupná. Chcete aktualizovať teraz?",
"app.update.current.message": "Vaša verzia {Version} je najnovšia."
})json";

// Portuguese has two tables. This one and the next share the update title and the deals entry but
// differ elsewhere, as in downloads against transferências, so a change to one should be checked
// against the other.
constexpr std::string_view kPortugueseBrazil = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Verificar atualizações",
"CUBRA_MID_ORVANTA_SUPPORT": "Falar com o suporte",
"CUBRA_MID_INET_MARKETPLACE": "Ofertas de software Orvanta",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Mais downloads",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Configurações do serviço",
"app.update.available.title": "Atualização disponível",
"app.update.available.message": "A versão {Version} está disponível. Deseja atualizar agora?",
"app.update.current.message": "Sua versão {Version} é a mais recente."
})json";

// The update message differs from the Brazilian one only in its verb, Pretende instead of Deseja,
// which makes the two easy to confuse when editing.
constexpr std::string_view kPortuguesePortugal = R"json({
"CUBRA_MID_ORVANTA_ONLINE_UPDATES": "Procurar atualizações",
"CUBRA_MID_ORVANTA_SUPPORT": "Contactar o suporte",
"CUBRA_MID_INET_MARKETPLACE": "Ofertas de software Orvanta",
"CUBRA_MID_INET_MORE_DOWNLOADS": "Mais transferências",
"CUBRA_MID_SETTINGS_SERVICE_CHANNEL": "Definições do serviço",
"app.update.available.title": "Atualização disponível",
"app.update.available.message": "A versão {Version} está disponível. Pretende atualizar agora?",
"app.update.current.message": "A sua versão {Version} é a mais recente."
})json";
} // namespace

// Returns a view of the compiled-in literal: nothing is copied, and the data stays valid as long
// as the library is loaded. The numbers run from 1001 to 1014 without a gap, in the order the
// tables are defined; a new language needs both a constant and a case here.
std::string_view LanguageTableData(int resourceId)
{
    switch (resourceId)
    {
    case 1001: return kEnglish;
    case 1002: return kGerman;
    case 1003: return kDanish;
    case 1004: return kGreek;
    case 1005: return kFrench;
    case 1006: return kItalian;
    case 1007: return kNorwegian;
    case 1008: return kDutch;
    case 1009: return kPolish;
    case 1010: return kRomanian;
    case 1011: return kRussian;
    case 1012: return kSlovak;
    case 1013: return kPortugueseBrazil;
    case 1014: return kPortuguesePortugal;
    // An unknown number gives an empty view, which is not valid JSON, so a caller has to test for
    // it before parsing.
    default: return {};
    }
}
} // namespace orvanta::app
