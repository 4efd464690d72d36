/*
 * Sends one support report as JSON and tells whether the server confirmed it. Send checks the
 * address, gets an id for the content from SupportDelivery, posts the payload in the background
 * and then tests both the status and the answer's body. The pending id is dropped only after that
 * confirmation, so sending the same content again after a failure reuses it.
 */
#include "app/support/ReportSender.h"

#include "app/support/SupportDelivery.h"
#include "app/support/SupportText.h"
#include "core/json/Json.h"
#include "core/json/JsonWriter.h"

namespace daduz {

std::string ReportSender::Payload(const std::string& id, const std::string& text,
                                  const std::string& comment) {
    JsonValue payload = JsonValue::MakeObject();
    payload.Set("id", JsonValue::String(id));
    payload.Set("text", JsonValue::String(text));
    payload.Set("comment", JsonValue::String(SupportText::Head(comment, kCommentUnits)));
    payload.Set("version", JsonValue::String(SupportDelivery::Version()));
    payload.Set("platform", JsonValue::String(SupportDelivery::kPlatform));
    payload.Set("consent", JsonValue::Bool(true));
    return JsonWriter::Compact(payload);
}

Task<bool> ReportSender::Send(FlowContext flow, std::string text, std::string comment,
                              const std::string* base, const SupportClient* client) {
    const std::string address = SupportDelivery::Address(SupportDelivery::BaseOr(base), kPath);
    if (address.empty()) {
        co_return false;
    }
    // The whole comment is hashed, not the cut one, so two comments that differ after character
    // 2,000 get different ids.
    const std::string fingerprint = SupportDelivery::Key({text, comment});
    const std::string id = SupportDelivery::IdFor(SupportDelivery::kReport, fingerprint);
    // The background work holds this by reference, so a client passed in must live until the
    // request ends; the shared one lives as long as the program.
    const SupportClient& http = client ? *client : SupportDelivery::ReportClient();
    // The request is made before the await: GCC 12 mishandles temporaries of an awaited
    // expression's lambda captures.
    Task<SupportClient::Answer> request =
        Background([&http, address, body = Payload(id, text, comment), stop = flow.Stop()] {
            return http.Post(address,
                             {"Content-Type: application/json; charset=utf-8", "X-Client: desktop"},
                             body, stop);
        });
    SupportClient::Answer answer;
    try {
        answer = co_await std::move(request);
    } catch (const SupportRequestError&) {
        co_return false;
    }
    // A 2xx status alone is not enough: the body must also confirm this very id.
    if (!answer.Success() || !SupportDelivery::Accepted(answer.Body, id)) {
        co_return false;
    }
    SupportDelivery::Delivered(SupportDelivery::kReport, fingerprint);
    co_return true;
}

}  // namespace daduz
