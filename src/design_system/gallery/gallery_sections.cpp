/*
 * Lists every block of the gallery page in display order; GalleryWindow builds one card per entry
 * in this order. Each entry holds a title, a one-line description and a builder that runs when the
 * window builds that card. The builders come from gallery_section.h, card_sections.h and
 * text_fields_gallery.h. Showing a new component family takes a builder plus one entry here.
 */
#include "design_system/gallery/gallery_section.h"
#include "design_system/gallery/card_sections.h"
#include "design_system/widgets/desktop/text_fields/text_fields_gallery.h"

namespace design::gallery {

// Returns a new list on each call. The builders are stored as function references inside
// std::function, so creating the list builds no widgets. The titles are what
// GalleryWindow::sectionTitles later reads back from the cards.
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
        {QStringLiteral("Campos de texto"),
         QStringLiteral("Máscaras, regras e seletores de data e hora; o campo fica vermelho enquanto o valor digitado é inválido."),
         buildTextFieldsSection},
        {QStringLiteral("Cartões de frete"), QStringLiteral("Frete disponível e resumo de frete com motorista."), buildFreightCardsSection},
        {QStringLiteral("Cartões de reclamação"), QStringLiteral("Uma reclamação por linha, com o status calculado."), buildComplaintCardsSection},
        {QStringLiteral("Cartões de pessoa"), QStringLiteral("Motoristas recentes e novo chat, com e sem foto."), buildPersonCardsSection},
        {QStringLiteral("Cartões de notificação"), QStringLiteral("Ícone por tipo, título de até quatro linhas e fechar."), buildNotificationCardsSection},
        {QStringLiteral("Galpões e dados"), QStringLiteral("Galpão com QR code e edição; valor copiável (Pix)."), buildWarehouseAndDataCardsSection},
        {QStringLiteral("Textos contornados"), QStringLiteral("Texto informativo e linhas de tabela com cantos pela posição."), buildOutlinedTextsSection},
        {QStringLiteral("Barra de cadastro"), QStringLiteral("A barra do topo do cadastro."), buildSignUpBarSection},
        {QStringLiteral("Mensagens do chat"), QStringLiteral("Balões da empresa e do motorista, separador de dia, foto e confirmações."), buildMessageCardsSection},
    };
}

} // namespace design::gallery
