#include "lang/uilanguage.h"

#include "platform/userlocale.h"

namespace {

struct LocaleLanguageId
{
    const char *locale; // "ll" alone: the language's main identifier
    int id;
};

// Windows language identifiers (primary language in the low ten bits, region above them).
// Every region of the languages the chooser has flags for, then the main identifiers of other
// common languages, so that a translation added for them is found too.
const LocaleLanguageId kLanguageIds[] = {
    // English
    {"en", 1033},
    {"en_US", 1033},
    {"en_GB", 2057},
    {"en_AU", 3081},
    {"en_CA", 4105},
    {"en_NZ", 5129},
    {"en_IE", 6153},
    {"en_ZA", 7177},
    {"en_JM", 8201},
    {"en_BZ", 10249},
    {"en_TT", 11273},
    {"en_ZW", 12297},
    {"en_PH", 13321},
    {"en_IN", 16393},
    {"en_MY", 17417},
    {"en_SG", 18441},
    // German
    {"de", 1031},
    {"de_DE", 1031},
    {"de_CH", 2055},
    {"de_AT", 3079},
    {"de_LU", 4103},
    {"de_LI", 5127},
    // French
    {"fr", 1036},
    {"fr_FR", 1036},
    {"fr_BE", 2060},
    {"fr_CA", 3084},
    {"fr_CH", 4108},
    {"fr_LU", 5132},
    {"fr_MC", 6156},
    {"fr_RE", 8204},
    {"fr_CD", 9228},
    {"fr_SN", 10252},
    {"fr_CM", 11276},
    {"fr_CI", 12300},
    {"fr_ML", 13324},
    {"fr_MA", 14348},
    {"fr_HT", 15372},
    // Turkish, Albanian
    {"tr", 1055},
    {"tr_TR", 1055},
    {"sq", 1052},
    {"sq_AL", 1052},
    // Arabic
    {"ar", 1025},
    {"ar_SA", 1025},
    {"ar_IQ", 2049},
    {"ar_EG", 3073},
    {"ar_LY", 4097},
    {"ar_DZ", 5121},
    {"ar_MA", 6145},
    {"ar_TN", 7169},
    {"ar_OM", 8193},
    {"ar_YE", 9217},
    {"ar_SY", 10241},
    {"ar_JO", 11265},
    {"ar_LB", 12289},
    {"ar_KW", 13313},
    {"ar_AE", 14337},
    {"ar_BH", 15361},
    {"ar_QA", 16385},
    // Bulgarian
    {"bg", 1026},
    {"bg_BG", 1026},
    // Chinese: simplified for the mainland and Singapore, traditional for Taiwan, Hong Kong, Macao
    {"zh", 2052},
    {"zh_CN", 2052},
    {"zh_SG", 4100},
    {"zh_TW", 1028},
    {"zh_HK", 3076},
    {"zh_MO", 5124},
    // Czech, Dutch, Finnish, Greek
    {"cs", 1029},
    {"cs_CZ", 1029},
    {"nl", 1043},
    {"nl_NL", 1043},
    {"nl_BE", 2067},
    {"fi", 1035},
    {"fi_FI", 1035},
    {"el", 1032},
    {"el_GR", 1032},
    // Hebrew ("iw" is its older code), Hungarian, Italian, Japanese, Korean, Persian, Polish
    {"he", 1037},
    {"he_IL", 1037},
    {"iw", 1037},
    {"iw_IL", 1037},
    {"hu", 1038},
    {"hu_HU", 1038},
    {"it", 1040},
    {"it_IT", 1040},
    {"it_CH", 2064},
    {"ja", 1041},
    {"ja_JP", 1041},
    {"ko", 1042},
    {"ko_KR", 1042},
    {"fa", 1065},
    {"fa_IR", 1065},
    {"pl", 1045},
    {"pl_PL", 1045},
    // Portuguese: a bare "pt" names the Portuguese of Portugal (Brazil's is always pt_BR)
    {"pt", 2070},
    {"pt_PT", 2070},
    {"pt_BR", 1046},
    // Russian, Slovenian
    {"ru", 1049},
    {"ru_RU", 1049},
    {"ru_MD", 2073},
    {"sl", 1060},
    {"sl_SI", 1060},
    // Spanish (Spain with the modern sort order, as Windows reports it)
    {"es", 3082},
    {"es_ES", 3082},
    {"es_MX", 2058},
    {"es_GT", 4106},
    {"es_CR", 5130},
    {"es_PA", 6154},
    {"es_DO", 7178},
    {"es_VE", 8202},
    {"es_CO", 9226},
    {"es_PE", 10250},
    {"es_AR", 11274},
    {"es_EC", 12298},
    {"es_CL", 13322},
    {"es_UY", 14346},
    {"es_PY", 15370},
    {"es_BO", 16394},
    {"es_SV", 17418},
    {"es_HN", 18442},
    {"es_NI", 19466},
    {"es_PR", 20490},
    {"es_US", 21514},
    // Swedish, Ukrainian, Vietnamese
    {"sv", 1053},
    {"sv_SE", 1053},
    {"sv_FI", 2077},
    {"uk", 1058},
    {"uk_UA", 1058},
    {"vi", 1066},
    {"vi_VN", 1066},
    // Other common languages, by their main identifier
    {"af", 1078},
    {"be", 1059},
    {"ca", 1027},
    {"da", 1030},
    {"et", 1061},
    {"eu", 1069},
    {"gl", 1110},
    {"hi", 1081},
    {"hr", 1050},
    {"id", 1057},
    {"in", 1057},
    {"is", 1039},
    {"kk", 1087},
    {"lt", 1063},
    {"lv", 1062},
    {"ms", 1086},
    {"nb", 1044},
    {"nn", 2068},
    {"no", 1044},
    {"ro", 1048},
    {"sk", 1051},
    {"th", 1054},
};

int lookUp(const QString &locale)
{
    for (const LocaleLanguageId &entry : kLanguageIds)
        if (locale == QLatin1String(entry.locale))
            return entry.id;
    return 0;
}

} // namespace

int UiLanguageIdForLocale(const QString &localeCode)
{
    QString code = localeCode.trimmed();
    code.replace(u'-', u'_');
    const QString language = code.section(u'_', 0, 0).toLower();
    const QString region = code.section(u'_', 1, 1).toUpper();
    if (!region.isEmpty())
        if (const int id = lookUp(language + u'_' + region))
            return id;
    if (const int id = lookUp(language))
        return id;
    return 1033;
}

int UserUiLanguageId()
{
    return UiLanguageIdForLocale(UserLocaleCode());
}
