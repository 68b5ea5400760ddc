/*
 * Round-trip tests for the complaint, notification, chat and message models. Each test fills a
 * model and turns it into a ValueMap with toMap. It passes that map through throughWire and
 * rebuilds the model with fromDocument. The id comes from the document, so it is set on the
 * original only after writing, and then the two are compared. Error cases edit the stored map with
 * setPath or insert and check, through decodeError, that the message starts with the dotted path
 * of the offending key. The tests also pin how absent pictures behave: chat pictures read as empty
 * bytes and are written as empty text, while a message picture reads as an empty optional and is
 * written as null.
 */
#include "core/models/apps/complaint_model.h"
#include "core/models/apps/notification_model.h"
#include "core/models/chats/chat_model.h"
#include "core/models/chats/message_model.h"

#include "models_fixtures.h"

using namespace core;
using namespace models_fixtures;

namespace {

// Every field is filled, and the three states get different flags, dates and texts, so a field
// that is dropped or a state that is swapped breaks the equality check below.
ComplaintModel sampleComplaint() {
    ComplaintModel c = ComplaintModel::create();
    c.idFrete = "f1";
    c.protocoloFrete = "0123456780";
    c.descricao = "Carga chegou avariada";
    c.status.novo = {true, at(2024, 6, 1, 9), ""};
    c.status.emAnalise = {false, at(2024, 6, 1, 9), ""};
    c.status.resolvido = {true, at(2024, 6, 3, 15), "resolvido_pela_empresa"};
    c.abertoEm = at(2024, 6, 1, 9);
    c.idMotorista = "m1";
    c.nomeMotorista = "João";
    c.idEmpresa = "11222333000181";
    c.nomeEmpresa = "Araucária";
    c.motivo = "Avaria";
    return c;
}

TEST(ComplaintModelTest, WrittenAndReadBack) {
    ComplaintModel c = sampleComplaint();
    // The expected key list has no id, because the id travels only as the document name given to
    // fromDocument.
    const ValueMap stored = throughWire(c.toMap());
    EXPECT_EQ(sortedKeys(stored.keys()),
              sortedKeys({"id_frete", "protocolo_frete", "status", "descricao", "aberto_em", "aberto_pelo_motorista",
                          "id_motorista", "nome_motorista", "id_empresa", "nome_empresa", "motivo"}));
    // The nested state date must come back as a timestamp and not as text.
    EXPECT_TRUE(stored["status"]["resolvido"]["atualizado_em"].isTimestamp());
    c.id = "r1";
    EXPECT_EQ(ComplaintModel::fromDocument(document("administrativo/drovana/reclamacoes", "r1", stored)), c);
}

TEST(ComplaintModelTest, StateDateKeyIsAtualizadoEm) {
    ValueMap m = sampleComplaint().toMap();
    // Removing atualizado_em and supplying the date under modificado_em instead must still fail,
    // so no other key name is accepted for a state's date.
    setPath(m, "status.em_analise.atualizado_em", Value());
    setPath(m, "status.em_analise.modificado_em", Value(at(2024, 6, 2)));
    const QString error = decodeError([&] { ComplaintModel::fromDocument(document("reclamacoes", "r1", m)); });
    // The error names the full nested path and says the key is missing.
    EXPECT_TRUE(error.startsWith("status.em_analise.atualizado_em: missing")) << error.toStdString();
}

TEST(NotificationModelTest, WrittenAndReadBackWithTheDocumentId) {
    NotificationModel n = NotificationModel::create();
    n.tipo = "mensagem";
    n.titulo = "Nova mensagem de Araucária";
    n.enviadoEm = at(2024, 6, 1, 10, 5);
    n.enviadoPor = "11222333000181";
    n.enviadoPara = "m1";
    n.idObjetoGeradorNotificacao = "chat-1";
    const ValueMap stored = throughWire(n.toMap());
    // Seven keys come back and none of them is id, even though six fields were set here.
    EXPECT_EQ(stored.size(), 7);
    EXPECT_FALSE(stored.contains("id"));
    n.id = "n9";
    EXPECT_EQ(NotificationModel::fromDocument(document("motoristas/m1/notificacoes", "n9", stored)), n);

    ValueMap bad = stored;
    // A flag stored as the text "false" is not coerced to a boolean; decoding fails with an error
    // prefixed by the key.
    bad.insert("visualizado", "false");
    EXPECT_TRUE(decodeError([&] { NotificationModel::fromDocument(document("n", "n9", bad)); }).startsWith("visualizado: "));
}

TEST(ChatModelTest, MissingPicturesReadEmptyAndAreWrittenAsEmptyText) {
    ChatModel c = ChatModel::create();
    c.idEmpresa = "11222333000181";
    c.nomeEmpresa = "Araucária";
    // The length is given explicitly, so the byte array holds exactly the nine bytes of the
    // literal.
    c.imagemPerfilEmpresa = QByteArray("\xff\xd8\xff\xe0 jpeg", 9);
    c.idMotorista = "m1";
    c.nomeMotorista = "João";
    c.driverFirebaseMessagingToken = "tok";
    c.ultimaMensagemEnviadaEm = at(2024, 6, 1, 10);
    ValueMap stored = throughWire(c.toMap());
    // The driver picture was never set, yet it is written as empty text rather than left out or
    // written as null.
    EXPECT_EQ(stored["imagem_perfil_motorista"], Value(""));
    c.id = "chat-1";
    EXPECT_EQ(ChatModel::fromDocument(document("chats", "chat-1", stored)), c);

    // A chat whose company picture key is missing still decodes. The picture reads as empty and is
    // written back as "", so absent and empty look the same after one round trip.
    stored.remove("imagem_perfil_empresa");
    const ChatModel read = ChatModel::fromDocument(document("chats", "chat-1", stored));
    EXPECT_TRUE(read.imagemPerfilEmpresa.isEmpty());
    EXPECT_EQ(read.toMap()["imagem_perfil_empresa"], Value(""));
}

TEST(MessageModelTest, PictureIsNullWhenAbsentAndWrittenAsNull) {
    MessageModel m;
    // Quotes and a newline check that the text survives the wire unchanged.
    m.mensagem = "Olá, \"motorista\"\nTudo certo?";
    m.empresa = {"11222333000181", "Araucária", "tok-e"};
    m.motorista = {"m1", "João", "tok-m"};
    m.enviado = true;
    m.enviadoEm = at(2024, 6, 1, 10, 1);
    m.mensagemEnviadaPelaEmpresa = true;

    ValueMap stored = throughWire(m.toMap());
    // Unlike the chat pictures, an unset message picture is written as an explicit null.
    EXPECT_TRUE(stored["imagem"].isNull());
    m.id = "msg-1";
    EXPECT_EQ(MessageModel::fromDocument(document("chats/c/mensagens", "msg-1", stored)), m);

    // Both a missing key and a null value read as std::nullopt, and both are written back as null.
    stored.remove("imagem");
    const MessageModel read = MessageModel::fromDocument(document("chats/c/mensagens", "msg-1", stored));
    EXPECT_EQ(read.imagem, std::nullopt);
    EXPECT_TRUE(read.toMap()["imagem"].isNull());

    // A text picture is kept as the same text inside the optional; it is not decoded into bytes.
    stored.insert("imagem", "aGVsbG8=");
    EXPECT_EQ(MessageModel::fromDocument(document("m", "1", stored)).imagem, std::optional<QString>("aGVsbG8="));

    // The participant's token is required even though the picture is optional, and the error names
    // the nested path.
    setPath(stored, "motorista.firebase_messaging_token", Value());
    EXPECT_TRUE(decodeError([&] { MessageModel::fromDocument(document("m", "1", stored)); })
                    .startsWith("motorista.firebase_messaging_token: missing"));
}

} // namespace
