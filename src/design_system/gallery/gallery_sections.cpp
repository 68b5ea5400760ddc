#include "design_system/gallery/gallery_section.h"

namespace design::gallery {

QList<GallerySection> gallerySections() {
    return {
        {QStringLiteral("Cores"), QStringLiteral("A paleta e o que cada cor significa."), buildPaletteSection},
        {QStringLiteral("Tipografia"), QStringLiteral("Poppins em quatro pesos e a fonte do logotipo."),
         buildTypographySection},
        {QStringLiteral("Ícones"), QStringLiteral("Glifos de Font Awesome 5, Linearicons Free e ícones padrão."),
         buildIconsSection},
        {QStringLiteral("Imagens da marca"), QStringLiteral("Logotipos, ilustração e imagens de reserva."),
         buildBrandImagesSection},
        {QStringLiteral("Botões"), QStringLiteral("Botão padrão, com ícone, de saída e de ícone simples."),
         buildButtonsSection},
        {QStringLiteral("Interruptores e listas"),
         QStringLiteral("Interruptores controlados e listas de escolha (a rolagem do mouse não altera a escolha)."),
         buildSwitchesAndDropdownsSection},
        {QStringLiteral("Imagem"), QStringLiteral("Seletor de imagem: vazio, com imagem e com imagem inválida."),
         buildImageTileSection},
        {QStringLiteral("Avisos"), QStringLiteral("Os quatro avisos; um novo aviso substitui o anterior."),
         buildToastsSection},
        {QStringLiteral("Carregamento"), QStringLiteral("Indicador de carregamento e diálogo de espera."),
         buildLoadingSection},
        {QStringLiteral("Diálogo de decisão"), QStringLiteral("Confirmação antes de um passo definitivo."),
         buildDecisionSection},
        {QStringLiteral("Painel de mensagem"), QStringLiteral("Listas vazias, informações e erros de carregamento."),
         buildMessagePanelSection},
    };
}

} // namespace design::gallery
